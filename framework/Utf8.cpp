// UTF-8 and UTF-16 apart from any code page.

#include "framework/Utf8.h"

#include "framework/Mbcs.h"

#include <cstdint>
#include <cstring>

namespace {

const unsigned kReplacement = 0xFFFD;

bool IsHighSurrogate(unsigned c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(unsigned c) { return c >= 0xDC00 && c <= 0xDFFF; }

void AppendWide(std::wstring& out, unsigned code) {
    if (sizeof(wchar_t) == 2 && code >= 0x10000) {
        out += static_cast<wchar_t>(0xD800 + ((code - 0x10000) >> 10));
        out += static_cast<wchar_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
    } else {
        out += static_cast<wchar_t>(code);
    }
}

} // namespace

size_t DecodeUtf8(const unsigned char* p, size_t available, unsigned& code) {
    const unsigned char c = p[0];
    if (c < 0x80) {
        code = c;
        return 1;
    }
    const size_t length = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    if (length == 0 || length > available) return 0;
    code = c & (0xFF >> (length + 1));
    for (size_t i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        code = code << 6 | (p[i] & 0x3F);
    }
    if (c == 0xE0 && p[1] < 0xA0) return 0; // overlong
    if (c == 0xED && p[1] > 0x9F) return 0; // surrogate
    if (c == 0xF0 && p[1] < 0x90) return 0; // overlong
    if (c == 0xF4 && p[1] > 0x8F) return 0; // above U+10FFFF
    return length;
}

size_t FirstNonUtf8(const char* text, size_t size) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    for (size_t i = 0; i < size;) {
        // Lists are ASCII almost throughout: 32 bytes at a time, then eight, while no high bit is set.
        uint64_t words[4];
        if (i + 32 <= size &&
            (std::memcpy(words, p + i, 32), ((words[0] | words[1] | words[2] | words[3]) & 0x8080808080808080ull) == 0)) {
            i += 32;
            continue;
        }
        if (i + 8 <= size && (std::memcpy(words, p + i, 8), (words[0] & 0x8080808080808080ull) == 0)) {
            i += 8;
            continue;
        }
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        unsigned code;
        size_t length = DecodeUtf8(p + i, size - i, code);
        if (length == 0) return i;
        i += length;
    }
    return std::string::npos;
}

bool Utf16ToUtf8(const std::string& bytes, bool bigEndian, std::string& out, size_t& bad) {
    auto unit = [&](size_t i) {
        unsigned a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
        return bigEndian ? a << 8 | b : b << 8 | a;
    };
    out.reserve(out.size() + bytes.size() / 2);
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        unsigned c = unit(i);
        bad = i;
        if (IsLowSurrogate(c)) return false;
        if (IsHighSurrogate(c)) {
            if (i + 3 >= bytes.size() || !IsLowSurrogate(unit(i + 2))) return false;
            c = 0x10000 + ((c - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
            i += 2;
        }
        AppendUtf8(out, c);
    }
    bad = bytes.size() - 1;
    return bytes.size() % 2 == 0;
}

bool HasUtf16Mark(const std::string& document, bool& bigEndian) {
    bigEndian = document.compare(0, 2, "\xFE\xFF") == 0;
    return bigEndian || document.compare(0, 2, "\xFF\xFE") == 0;
}

std::wstring Utf8ToWide(const std::string& text) {
    std::wstring out;
    out.reserve(text.size());
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
    for (size_t i = 0; i < text.size();) {
        unsigned code;
        size_t length = DecodeUtf8(p + i, text.size() - i, code);
        AppendWide(out, length ? code : kReplacement);
        i += length ? length : 1;
    }
    return out;
}

std::string WideToUtf8(const std::wstring& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned c = static_cast<unsigned>(text[i]);
        if (sizeof(wchar_t) == 2 && IsHighSurrogate(c) && i + 1 < text.size() &&
            IsLowSurrogate(static_cast<unsigned>(text[i + 1]))) {
            c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<unsigned>(text[++i]) - 0xDC00);
        } else if (IsHighSurrogate(c) || IsLowSurrogate(c) || c > 0x10FFFF) {
            c = kReplacement;
        }
        AppendUtf8(out, c);
    }
    return out;
}
