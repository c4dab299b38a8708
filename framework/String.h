#pragma once
// 8-bit text in the system's ANSI code page, and the containers of it that the inventory uses.

#include <cstdarg>
#include <map>
#include <string>
#include <vector>

class CString {
public:
    CString() = default;
    CString(const char* text) : m_s(text ? text : "") {}
    CString(const char* text, size_t length) : m_s(text, length) {}
    CString(std::string text) : m_s(std::move(text)) {}

    operator const char*() const { return m_s.c_str(); }
    const std::string& str() const { return m_s; }
    int GetLength() const { return static_cast<int>(m_s.size()); }
    bool IsEmpty() const { return m_s.empty(); }
    void Empty() { m_s.clear(); }
    char GetAt(int i) const { return m_s[static_cast<size_t>(i)]; }
    void SetAt(int i, char c) { m_s[static_cast<size_t>(i)] = c; }

    // Room for at least minLength bytes to be written in place; ReleaseBuffer then sets the length (by
    // default up to the first zero byte). The room is kept, so a text read again into it allocates nothing.
    char* GetBuffer(int minLength) {
        if (m_s.size() < static_cast<size_t>(minLength)) m_s.resize(static_cast<size_t>(minLength));
        return &m_s[0];
    }
    void ReleaseBuffer(int length = -1) {
        m_s.resize(length < 0 ? std::char_traits<char>::length(m_s.c_str()) : static_cast<size_t>(length));
    }

    CString Left(int count) const { return m_s.substr(0, static_cast<size_t>(count)); }
    CString Mid(int first) const { return m_s.substr(static_cast<size_t>(first)); }

    CString& operator+=(const CString& more) { m_s += more.m_s; return *this; }
    CString& operator+=(const char* more) { m_s += more ? more : ""; return *this; }
    friend CString operator+(CString a, const CString& b) { return a += b; }
    friend CString operator+(CString a, const char* b) { return a += b; }
    friend CString operator+(const char* a, const CString& b) { return CString(a) += b; }
    friend bool operator==(const CString& a, const CString& b) { return a.m_s == b.m_s; }
    friend bool operator==(const CString& a, const char* b) { return a.m_s == (b ? b : ""); }
    friend bool operator!=(const CString& a, const CString& b) { return a.m_s != b.m_s; }
    friend bool operator!=(const CString& a, const char* b) { return !(a == b); }
    friend bool operator<(const CString& a, const CString& b) { return a.m_s < b.m_s; }

    // Position of the first occurrence of sub (multibyte-aware), -1 when there is none.
    int Find(const char* sub) const;
    // Replaces every occurrence of old (multibyte-aware, left to right, not overlapping); returns the count.
    int Replace(const char* old, const char* replacement);
    // Lower-cases in the run-time locale, leaving double-byte characters alone.
    CString& MakeLower();
    // printf-style, with no length limit.
    void Format(const char* format, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 2, 3)))
#endif
        ;
    void FormatV(const char* format, va_list args);

private:
    std::string m_s;
};

typedef std::vector<CString> CStringArray;
typedef std::map<CString, CString> CMapStringToString;
