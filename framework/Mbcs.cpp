#include "framework/Mbcs.h"

#include "framework/Utf8.h"
#include "platform/Host.h"

#include <algorithm>
#include <cstring>

namespace {

typedef unsigned char uchar;

// Chars below is the host, or a table of its answers for work over many texts (CMbcsTable).

// Length in bytes of the character at p: 2 for a lead byte followed by a trail byte, else 1.
template <class Chars> size_t CharLength(Chars& chars, const uchar* p) {
    return chars.IsLeadByte(*p) && p[1] != 0 ? 2 : 1;
}

// A lead byte with nothing after it: the run-time library's routines take it for the end of the text.
template <class Chars> bool IsLoneLeadByte(Chars& chars, const uchar* p) { return chars.IsLeadByte(*p) && p[1] == 0; }

// The platform's mapping of one double-byte character, kept only when it is again one double-byte character,
// so that the text's division into characters stays the same.
template <class Chars> unsigned MapDoubleByte(Chars& chars, unsigned c, bool upper) {
    unsigned mapped = upper ? chars.DoubleByteToUpper(c) : chars.DoubleByteToLower(c);
    bool whole = mapped <= 0xFFFF && chars.IsLeadByte(static_cast<BYTE>(mapped >> 8)) && (mapped & 0xFF) != 0;
    return whole ? mapped : c;
}

// The next character of p as the comparison sees it, and p moved past it: single bytes lower-cased,
// double-byte characters as the 16-bit value of their upper-case form, 0 at the end.
template <class Chars> unsigned NextFolded(Chars& chars, const uchar*& p) {
    if (IsLoneLeadByte(chars, p)) return 0;
    if (CharLength(chars, p) == 2) {
        unsigned c = static_cast<unsigned>(p[0]) << 8 | p[1];
        p += 2;
        return MapDoubleByte(chars, c, true);
    }
    unsigned c = static_cast<unsigned>(chars.ToLower(*p));
    if (*p) ++p;
    return c;
}

} // namespace

void MbsLower(char* s) {
    Host& host = TheHost();
    for (uchar* p = reinterpret_cast<uchar*>(s); *p && !IsLoneLeadByte(host, p);) {
        if (CharLength(host, p) == 1) {
            *p = static_cast<uchar>(host.ToLower(*p));
            ++p;
            continue;
        }
        unsigned c = MapDoubleByte(host, static_cast<unsigned>(p[0]) << 8 | p[1], false);
        p[0] = static_cast<uchar>(c >> 8);
        p[1] = static_cast<uchar>(c);
        p += 2;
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

CMbcsTable::CMbcsTable() : m_host(TheHost()) {
    for (int c = 0; c < 256; ++c) {
        m_lead[c] = m_host.IsLeadByte(static_cast<BYTE>(c)) != FALSE;
        m_lower[c] = static_cast<uchar>(m_host.ToLower(c));
    }
}

unsigned CMbcsTable::DoubleByteToUpper(unsigned c) const { return m_host.DoubleByteToUpper(c); }
unsigned CMbcsTable::DoubleByteToLower(unsigned c) const { return m_host.DoubleByteToLower(c); }

std::string MbsICompareKey(const char* s, const CMbcsTable& table) {
    // Each folded character is written as UTF-8 would write a code point of that value: byte by byte, those
    // sequences order as the values do and none is the beginning of another, so the keys order as the
    // character sequences do. ASCII stays one byte, which keeps most keys short.
    std::string key;
    const uchar* p = reinterpret_cast<const uchar*>(s);
    for (unsigned c; (c = NextFolded(table, p)) != 0;)
        AppendUtf8(key, c);
    return key;
}

void AppendUtf8(std::string& out, unsigned code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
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

const char* LastPathSeparator(const char* path) {
    const char* separator = MbsRChr(path, '\\');
    return separator ? separator : MbsRChr(path, '/');
}

const char* FileNamePart(const char* path) {
    const char* separator = LastPathSeparator(path);
    return separator ? separator + 1 : path;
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

CString Utf8ToAnsi(const std::string& utf8) {
    const bool ascii = std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    return ascii ? CString(utf8) : TheHost().WideToAnsi(Utf8ToWide(utf8));
}

std::string Utf8UpperInvariant(const std::string& utf8) {
    std::string upper = utf8;
    bool ascii = true;
    for (char& c : upper) {
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return ascii ? upper : WideToUtf8(TheHost().UpperCaseInvariant(Utf8ToWide(utf8)));
}
