#pragma once
// Multibyte-aware string routines over the code page and case mapping of the run-time locale, which the
// host reports. A byte counts as the first half of a double-byte character only where a character starts,
// so a trail byte that happens to equal '\\' or a letter is never taken for one.

#include <cstddef>

// Lower-cases single-byte characters in place; double-byte characters stay as they are.
void MbsLower(char* s);
// Case-insensitive comparison: single-byte letters are folded to lower case before their byte values are
// compared; a double-byte character compares as its 16-bit value.
int MbsICompare(const char* a, const char* b);
// First or last character c (single-byte) in s, or nullptr.
const char* MbsChr(const char* s, unsigned char c);
const char* MbsRChr(const char* s, unsigned char c);
// First occurrence of sub in s that starts on a character boundary, or nullptr. An empty sub matches at s.
const char* MbsStr(const char* s, const char* sub);
// Copies at most count bytes of src, never the first half of a double-byte character alone, and fills the
// rest of the count bytes with zeros. The result is zero-terminated only when src is shorter than count.
char* MbsNBCopy(char* dst, const char* src, size_t count);
