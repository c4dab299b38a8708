#pragma once
// A point in time, in seconds since 1970 (UTC), and its text in the local time zone.

#include "framework/String.h"
#include "platform/Host.h"

#include <cstdint>

class CTime {
public:
    explicit CTime(int64_t time = 0) : m_time(time) {}

    static CTime GetCurrentTime() { return CTime(TheHost().GetCurrentTime()); }

    // strftime of the local time into 128 bytes; empty when the conversion fails or the text does not fit.
    CString Format(LPCSTR format) const { return TheHost().FormatTime(m_time, format); }
    int64_t GetTime() const { return m_time; }

private:
    int64_t m_time;
};
