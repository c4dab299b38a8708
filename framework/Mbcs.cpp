#include "framework/Mbcs.h"

#include "platform/Host.h"

#include <cstring>

namespace {

typedef unsigned char uchar;

// Length in bytes of the character at p: 2 for a lead byte followed by a trail byte, else 1.
size_t CharLength(Host& host, const uchar* p) { return host.IsLeadByte(*p) && p[1] != 0 ? 2 : 1; }

// A lead byte with nothing after it: the run-time library's routines take it for the end of the text.
bool IsLoneLeadByte(Host& host, const uchar* p) { return host.IsLeadByte(*p) && p[1] == 0; }

// The double-byte code pages in which the platform's case mapping applies to double-byte characters too.
bool HasDoubleByteCase(Host& host) {
    const UINT cp = host.GetACP();
    return cp == 932 || cp == 936 || cp == 949 || cp == 950;
}

// The platform's mapping of one double-byte character, kept only when it is again one double-byte character,
// so that the text's division into characters stays the same.
unsigned MapDoubleByte(Host& host, unsigned c, bool upper) {
    unsigned mapped = upper ? host.DoubleByteToUpper(c) : host.DoubleByteToLower(c);
    bool whole = mapped <= 0xFFFF && host.IsLeadByte(static_cast<BYTE>(mapped >> 8)) && (mapped & 0xFF) != 0;
    return whole ? mapped : c;
}

// The next character of p as the comparison sees it, and p moved past it: single bytes lower-cased,
// double-byte characters as the 16-bit value of their upper-case form, 0 at the end.
unsigned NextFolded(Host& host, bool doubleByteCase, const uchar*& p) {
    if (IsLoneLeadByte(host, p)) return 0;
    if (CharLength(host, p) == 2) {
        unsigned c = static_cast<unsigned>(p[0]) << 8 | p[1];
        p += 2;
        return doubleByteCase ? MapDoubleByte(host, c, true) : c;
    }
    unsigned c = static_cast<unsigned>(host.ToLower(*p));
    if (*p) ++p;
    return c;
}

} // namespace

void MbsLower(char* s) {
    Host& host = TheHost();
    const bool doubleByteCase = HasDoubleByteCase(host);
    for (uchar* p = reinterpret_cast<uchar*>(s); *p && !IsLoneLeadByte(host, p);) {
        if (CharLength(host, p) == 1) {
            *p = static_cast<uchar>(host.ToLower(*p));
            ++p;
            continue;
        }
        if (doubleByteCase) {
            unsigned c = MapDoubleByte(host, static_cast<unsigned>(p[0]) << 8 | p[1], false);
            p[0] = static_cast<uchar>(c >> 8);
            p[1] = static_cast<uchar>(c);
        }
        p += 2;
    }
}

int MbsICompare(const char* a, const char* b) {
    Host& host = TheHost();
    const bool doubleByteCase = HasDoubleByteCase(host);
    const uchar* p = reinterpret_cast<const uchar*>(a);
    const uchar* q = reinterpret_cast<const uchar*>(b);
    for (;;) {
        unsigned c1 = NextFolded(host, doubleByteCase, p);
        unsigned c2 = NextFolded(host, doubleByteCase, q);
        if (c1 != c2) return c1 < c2 ? -1 : 1;
        if (c1 == 0) return 0;
    }
}

const char* MbsChr(const char* s, unsigned char c) {
    Host& host = TheHost();
    for (const uchar* p = reinterpret_cast<const uchar*>(s); *p; p += CharLength(host, p))
        if (*p == c && CharLength(host, p) == 1) return reinterpret_cast<const char*>(p);
    return nullptr;
}

const char* MbsRChr(const char* s, unsigned char c) {
    Host& host = TheHost();
    const char* last = nullptr;
    for (const uchar* p = reinterpret_cast<const uchar*>(s); *p; p += CharLength(host, p))
        if (*p == c && CharLength(host, p) == 1) last = reinterpret_cast<const char*>(p);
    return last;
}

const char* MbsStr(const char* s, const char* sub) {
    Host& host = TheHost();
    size_t n = std::strlen(sub);
    for (const uchar* p = reinterpret_cast<const uchar*>(s);; p += CharLength(host, p)) {
        if (std::strncmp(reinterpret_cast<const char*>(p), sub, n) == 0) return reinterpret_cast<const char*>(p);
        if (!*p) return nullptr;
    }
}

char* MbsNBCopy(char* dst, const char* src, size_t count) {
    Host& host = TheHost();
    const uchar* p = reinterpret_cast<const uchar*>(src);
    size_t copied = 0;
    while (*p) {
        size_t n = CharLength(host, p);
        if (copied + n > count) break;
        std::memcpy(dst + copied, p, n);
        copied += n;
        p += n;
    }
    std::memset(dst + copied, 0, count - copied);
    return dst;
}
