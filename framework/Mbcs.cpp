#include "framework/Mbcs.h"

#include "platform/Host.h"

#include <cstring>

namespace {

typedef unsigned char uchar;

// Length in bytes of the character at p: 2 for a lead byte followed by a trail byte, else 1.
size_t CharLength(Host& host, const uchar* p) { return host.IsLeadByte(*p) && p[1] != 0 ? 2 : 1; }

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
        unsigned c1 = *p, c2 = *q;
        if (CharLength(host, p) == 2) c1 = (c1 << 8) | p[1], p += 2;
        else c1 = static_cast<unsigned>(host.ToLower(static_cast<int>(c1))), p += (c1 != 0);
        if (CharLength(host, q) == 2) c2 = (c2 << 8) | q[1], q += 2;
        else c2 = static_cast<unsigned>(host.ToLower(static_cast<int>(c2))), q += (c2 != 0);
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
