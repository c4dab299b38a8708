// The version columns: every row's version, description and company from its file's version resource.

#include "inventory/VersionInfo.h"

#include "framework/Mbcs.h"
#include "inventory/Inventory.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

const DWORD kFixedInfoMagic = 0xFEEF04BD;
const WORD kUnicodeCodePage = 1200;

} // namespace

// A resource without a translation table names no language: US English is the one most such resources
// store their strings under.
CVersionInfo::CVersionInfo(CVersionApi& api)
    : m_pData(nullptr), m_wLanguage(0x0409), m_wCodePage(1252), m_api(api), m_dwDataSize(0) {
    std::memset(&m_fixedInfo, 0, sizeof m_fixedInfo);
}

CVersionInfo::~CVersionInfo() { delete[] m_pData; }

BOOL CVersionInfo::Open(LPCSTR path) {
    m_wCodePage = 1252;
    std::memset(&m_fixedInfo, 0, sizeof m_fixedInfo);
    if (!path) return FALSE;

    char file[MAX_PATH] = {};
    MbsNBCopy(file, path, MAX_PATH - 1);
    DWORD unused = 0;
    DWORD size = m_api.GetFileVersionInfoSizeA(file, &unused);
    if (size == 0) return FALSE;
    m_pData = new BYTE[size];
    m_dwDataSize = size;
    if (!m_api.GetFileVersionInfoA(file, 0, size, m_pData)) return FALSE;

    void* value = nullptr;
    UINT length = 0;
    if (!m_api.VerQueryValueA(m_pData, "\\", &value, &length)) return FALSE;
    // A record shorter than the structure would have us read past the resource: it counts as none.
    if (BytesWithin(value, length) < sizeof m_fixedInfo) return FALSE;
    std::memcpy(&m_fixedInfo, value, sizeof m_fixedInfo);

    if (m_api.VerQueryValueA(m_pData, "\\VarFileInfo\\Translation", &value, &length) &&
        BytesWithin(value, length) >= 4) {
        DWORD translation;
        std::memcpy(&translation, value, sizeof translation);
        m_wLanguage = static_cast<WORD>(translation & 0xFFFF);
        m_wCodePage = static_cast<WORD>(translation >> 16);
    }
    return m_fixedInfo.dwSignature == kFixedInfoMagic;
}

CString CVersionInfo::QueryString(LPCSTR name) {
    if (!m_pData) return CString();
    // Many files name one code page in their translation table and store their strings under Unicode.
    const WORD codePages[] = {m_wCodePage, kUnicodeCodePage};
    for (WORD codePage : codePages) {
        CString subBlock;
        subBlock.Format("\\StringFileInfo\\%04x%04x\\%s", m_wLanguage, codePage, name);
        void* value = nullptr;
        UINT length = 0;
        if (m_api.VerQueryValueA(m_pData, subBlock, &value, &length)) {
            // Up to the first zero byte, but a malformed resource may hold a value without one.
            const char* text = static_cast<const char*>(value);
            size_t size = BytesWithin(value, length);
            if (size == 0) return CString();
            const void* end = std::memchr(text, '\0', size);
            return CString(text, end ? static_cast<size_t>(static_cast<const char*>(end) - text) : size);
        }
    }
    return CString();
}

// A malformed resource can make VerQueryValueA answer with a length, or even a pointer, that reaches beyond
// the resource.
size_t CVersionInfo::BytesWithin(const void* value, UINT length) const {
    const uintptr_t at = reinterpret_cast<uintptr_t>(value), begin = reinterpret_cast<uintptr_t>(m_pData);
    if (!value || !m_pData || at < begin || at > begin + m_dwDataSize) return 0;
    return std::min<size_t>(length, begin + m_dwDataSize - at);
}

void CInventory::SetVersionCells(const CString& path, CInventoryRow& row) {
    CVersionInfo info(m_version);
    if (!info.Open(path)) {
        for (int column = CInventoryRow::kVersion; column <= CInventoryRow::kCompany; ++column)
            row.cells[column] = kNoData;
        return;
    }
    CString& version = row.cells[CInventoryRow::kVersion];
    version.Format("%d.%d.%d.%d", static_cast<int>(info.m_fixedInfo.dwFileVersionMS >> 16),
                   static_cast<int>(info.m_fixedInfo.dwFileVersionMS & 0xFFFF),
                   static_cast<int>(info.m_fixedInfo.dwFileVersionLS >> 16),
                   static_cast<int>(info.m_fixedInfo.dwFileVersionLS & 0xFFFF));
    row.cells[CInventoryRow::kDescription] = info.QueryString("FileDescription");
    row.cells[CInventoryRow::kCompany] = info.QueryString("CompanyName");
}
