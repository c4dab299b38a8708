#pragma once
// The reader of one file's version resource: its fixed information and the string values of its first
// translation. One reader per file, opened once.

#include "framework/String.h"
#include "platform/VersionApi.h"
#include "platform/WinTypes.h"

class CVersionInfo {
public:
    explicit CVersionInfo(CVersionApi& api);
    virtual ~CVersionInfo();
    CVersionInfo(const CVersionInfo&) = delete;
    CVersionInfo& operator=(const CVersionInfo&) = delete;

    // TRUE when the resource was read and its fixed information carries its magic number. path may be null.
    BOOL Open(LPCSTR path);
    // The value of the first translation, else the same language under code page 1200; empty when neither.
    CString QueryString(LPCSTR name);

    VS_FIXEDFILEINFO m_fixedInfo;
    BYTE* m_pData;
    WORD m_wLanguage;
    WORD m_wCodePage;

private:
    // How many bytes of a value that VerQueryValueA answered lie within both its length and the resource.
    size_t BytesWithin(const void* value, UINT length) const;

    CVersionApi& m_api;
    DWORD m_dwDataSize; // of m_pData
};
