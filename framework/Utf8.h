#pragma once
// UTF-8 and UTF-16 apart from any code page: the one encoding that text read from lists is kept in, and the
// conversions at its edges.

#include <cstddef>
#include <string>

// The length of the UTF-8 sequence that begins at p (RFC 3629: no overlong forms, no surrogates, nothing above
// U+10FFFF) with its code point in code, or 0 when the bytes there are not one.
size_t DecodeUtf8(const unsigned char* p, size_t available, unsigned& code);
// The offset of the first byte that does not begin a valid UTF-8 sequence; npos when the whole text is valid.
size_t FirstNonUtf8(const char* text, size_t size);
inline size_t FirstNonUtf8(const std::string& text) { return FirstNonUtf8(text.data(), text.size()); }

// The bytes of UTF-16 text (no byte order mark) as UTF-8; FALSE on an odd length or a lone surrogate, with
// bad the offset of the unit at fault.
bool Utf16ToUtf8(const std::string& bytes, bool bigEndian, std::string& out, size_t& bad);
// Whether the document starts with a UTF-16 byte order mark, and which: FF FE little-endian, FE FF big-endian.
bool HasUtf16Mark(const std::string& document, bool& bigEndian);

// Valid UTF-8 as the platform's wide text: UTF-16 where wchar_t has 16 bits (Windows), code points where it
// has 32. A byte that begins no sequence becomes U+FFFD.
std::wstring Utf8ToWide(const std::string& text);
// Wide text as UTF-8; a lone surrogate becomes U+FFFD.
std::string WideToUtf8(const std::wstring& text);
