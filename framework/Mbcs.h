#pragma once
// Multibyte-aware string routines over the code page and case mapping of the run-time locale, which the
// host reports. A byte counts as the first half of a double-byte character only where a character starts,
// so a trail byte that happens to equal '\\' or a letter is never taken for one. A lead byte that is the
// last byte of a text ends the text, as in the run-time library.

#include "framework/String.h"

#include <cstddef>
#include <string>

// Lower-cases in place; double-byte characters too, as the platform maps them (the full-width Latin
// letters, for instance). Only the double-byte code pages (932, 936, 949, 950) have lead bytes.
void MbsLower(char* s);
// Case-insensitive comparison: single-byte letters are folded to lower case before their byte values are
// compared; a double-byte character compares as the 16-bit value of its upper-case form.
int MbsICompare(const char* a, const char* b);
// The character classes and lower case of every byte, read from the run-time locale once: for work over many
// texts, in place of two questions to the locale per byte.
class Host;
class CMbcsTable {
public:
    CMbcsTable();
    bool IsLeadByte(unsigned char c) const { return m_lead[c]; }
    int ToLower(int c) const { return m_lower[c]; }
    // Double-byte characters are mapped by the host, as the comparison maps them.
    unsigned DoubleByteToUpper(unsigned c) const;
    unsigned DoubleByteToLower(unsigned c) const;

private:
    Host& m_host;
    bool m_lead[256];
    unsigned char m_lower[256];
};

// The text as MbsICompare sees it: two keys compare (as strings of unsigned bytes, as std::string does)
// exactly as their texts compare by MbsICompare, so a sort can fold each text once instead of at every
// comparison.
std::string MbsICompareKey(const char* s, const CMbcsTable& table);
// UTF-8 text (what the lists hold) in the ANSI code page, for what is shown in it: through UTF-16, with the
// code page's default character for what it cannot hold.
CString Utf8ToAnsi(const std::string& utf8);
// UTF-8 text upper-cased apart from any language, as the platform maps it: two file names that Windows takes
// for the same without regard to case give the same text.
std::string Utf8UpperInvariant(const std::string& utf8);
// Appends the code point as UTF-8: one to four bytes.
void AppendUtf8(std::string& out, unsigned code);
// First or last character c (single-byte) in s, or nullptr.
const char* MbsChr(const char* s, unsigned char c);
const char* MbsRChr(const char* s, unsigned char c);
// The last backslash of a path, else its last forward slash; nullptr when it has neither.
const char* LastPathSeparator(const char* path);
// The text after LastPathSeparator, or the whole path without one.
const char* FileNamePart(const char* path);
// First occurrence of sub in s that starts on a character boundary, or nullptr. An empty sub matches at s.
const char* MbsStr(const char* s, const char* sub);
// Copies at most count bytes of src, never the first half of a double-byte character alone, and fills the
// rest of the count bytes with zeros. The result is zero-terminated only when src is shorter than count.
char* MbsNBCopy(char* dst, const char* src, size_t count);
