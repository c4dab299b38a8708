#include "framework/Mbcs.h"

#include "platform/Host.h"

#include <cstring>

namespace {

typedef unsigned char uchar;

// Length in bytes of the character at p: 2 for a lead byte followed by a trail byte, else 1. Chars is the
// host or a table of its answers.
template <class Chars> size_t CharLength(Chars& chars, const uchar* p) {
    return chars.IsLeadByte(*p) && p[1] != 0 ? 2 : 1;
}

// The character at p as MbsICompare compares it, and p moved past it (not past the terminating zero): a
// single-byte character folded to lower case, a double-byte character as its 16-bit value.
template <class Chars> unsigned NextFolded(Chars& chars, const uchar*& p) {
    unsigned c = *p;
    if (CharLength(chars, p) == 2) {
        c = (c << 8) | p[1];
        p += 2;
    } else {
        c = static_cast<unsigned>(chars.ToLower(static_cast<int>(c)));
        p += (c != 0);
    }
    return c;
}

} // namespace

void MbsLower(char* s) {
    Host& host = TheHost();
    for (uchar* p = reinterpret_cast<uchar*>(s); *p;) {
        size_t n = CharLength(host, p);
        if (n == 1) *p = static_cast<uchar>(host.ToLower(*p));
        p += n;
    }
}

int MbsICompare(const char* a, const char* b) {
    Host& host = TheHost();
    const uchar* p = reinterpret_cast<const uchar*>(a);
    const uchar* q = reinterpret_cast<const uchar*>(b);
    for (;;) {
        unsigned c1 = NextFolded(host, p);
        unsigned c2 = NextFolded(host, q);
        if (c1 != c2) return c1 < c2 ? -1 : 1;
        if (c1 == 0) return 0;
    }
}

CMbcsTable::CMbcsTable() {
    Host& host = TheHost();
    for (int c = 0; c < 256; ++c) {
        m_lead[c] = host.IsLeadByte(static_cast<BYTE>(c)) != FALSE;
        m_lower[c] = static_cast<uchar>(host.ToLower(c));
    }
}

std::string MbsICompareKey(const char* s, const CMbcsTable& table) {
    // Each folded character is written as UTF-8 would write a code point of that value: byte by byte, those
    // sequences order as the values do and none is the beginning of another, so the keys order as the
    // character sequences do. ASCII stays one byte, which keeps most keys short.
    std::string key;
    for (const uchar* p = reinterpret_cast<const uchar*>(s); *p;) {
        unsigned c = NextFolded(table, p);
        if (c < 0x80) {
            key += static_cast<char>(c);
        } else if (c < 0x800) {
            key += static_cast<char>(0xC0 | c >> 6);
            key += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            key += static_cast<char>(0xE0 | c >> 12);
            key += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            key += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return key;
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
