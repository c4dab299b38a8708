#include "framework/String.h"

#include "framework/Mbcs.h"

#include <cstdio>
#include <cstring>

int CString::Find(const char* sub) const {
    const char* hit = MbsStr(m_s.c_str(), sub);
    return hit ? static_cast<int>(hit - m_s.c_str()) : -1;
}

int CString::Replace(const char* old, const char* replacement) {
    size_t oldLength = std::strlen(old);
    if (oldLength == 0) return 0;
    std::string result;
    int count = 0;
    const char* rest = m_s.c_str();
    while (const char* hit = MbsStr(rest, old)) {
        result.append(rest, hit).append(replacement);
        rest = hit + oldLength;
        ++count;
    }
    if (count) m_s = result + rest;
    return count;
}

CString& CString::MakeLower() {
    std::vector<char> buffer(m_s.begin(), m_s.end());
    buffer.push_back('\0');
    MbsLower(buffer.data());
    m_s.assign(buffer.data(), m_s.size());
    return *this;
}

void CString::Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    FormatV(format, args);
    va_end(args);
}

void CString::FormatV(const char* format, va_list args) {
    va_list probe;
    va_copy(probe, args);
    int length = std::vsnprintf(nullptr, 0, format, probe);
    va_end(probe);
    if (length < 0) { m_s.clear(); return; }
    std::vector<char> buffer(static_cast<size_t>(length) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, args);
    m_s.assign(buffer.data(), static_cast<size_t>(length));
}
