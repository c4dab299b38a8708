// The process pass: one row per running process, named by its main module's path, by the Terminal Services
// process list when the process cannot be opened, or by a placeholder.

#include "inventory/Inventory.h"

#include "framework/Mbcs.h"
#include "platform/Host.h"
#include "platform/PsApi.h"
#include "platform/WtsApi.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

namespace {

const DWORD kMaxProcesses = 4096;

CString DecimalKey(DWORD pid) {
    CString key;
    key.Format("%d", static_cast<int>(pid));
    return key;
}

// The Terminal Services names, fetched at the first process that does not open and kept for the rest of the
// pass: a pass that opens every process never needs them.
class CFallbackNames {
public:
    explicit CFallbackNames(std::optional<CWtsApi>& wts) : m_wts(wts) {}
    const CMapStringToString& Map() {
        if (!m_built) {
            if (!m_wts) m_wts.emplace();
            CInventory::BuildSessionProcessMap(*m_wts, m_map);
            m_built = true;
        }
        return m_map;
    }

private:
    std::optional<CWtsApi>& m_wts;
    bool m_built = false;
    CMapStringToString m_map;
};

// A name that replaces the placeholder: only a non-empty one, cut to 259 bytes on a character boundary.
void CopyNonEmpty(char (&name)[MAX_PATH], const CString& source) {
    if (!source.IsEmpty()) MbsNBCopy(name, source, MAX_PATH - 1);
}

// The name of one process: its main module's path when the process opens and its modules can be read; its
// fallback name only when it does not open; else the placeholder. At most 259 bytes, whatever the source.
// Under WOW64 the modules of a 64-bit process cannot be read (ERROR_PARTIAL_COPY): its image file names it.
CString ProcessName(CPsApi& psapi, CFallbackNames& fallbackNames, DWORD pid, BOOL bWow64) {
    char name[MAX_PATH];
    std::memset(name, 0, sizeof name);
    if (pid == 0)
        std::strcpy(name, "Idle");
    else if (pid == 4)
        std::strcpy(name, "System");
    else
        std::snprintf(name, sizeof name, "PID = %d", static_cast<int>(pid));

    Host& host = TheHost();
    if (HANDLE process = host.OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid)) {
        // One handle, the executable's: the buffer's size is that of a handle in this build.
        HMODULE module = nullptr;
        DWORD needed = 0;
        if (psapi.EnumProcessModules(process, &module, sizeof module, &needed)) {
            psapi.GetModuleFileNameExA(process, module, name, MAX_PATH);
            // Some systems fill the whole buffer with a path that does not fit and leave the zero out.
            name[MAX_PATH - 1] = '\0';
        } else if (bWow64 && host.GetLastError() == ERROR_PARTIAL_COPY) {
            CopyNonEmpty(name, host.QueryFullProcessImageNameA(process));
        }
        host.CloseHandle(process);
    } else {
        const CMapStringToString& map = fallbackNames.Map();
        auto fallback = map.find(DecimalKey(pid));
        if (fallback != map.end()) CopyNonEmpty(name, fallback->second);
    }
    return name;
}

CImageFacts ProcessFacts(DWORD pid) {
    CImageFacts facts;
    facts.nProcessId = pid;
    return facts;
}

} // namespace

void CInventory::BuildSessionProcessMap(CWtsApi& wts, CMapStringToString& map) {
    WTS_PROCESS_INFOA* list = nullptr;
    DWORD count = 0;
    if (!wts.WTSEnumerateProcessesA(WTS_CURRENT_SERVER_HANDLE, 0, 1, &list, &count)) return;
    if (!list) return;
    for (DWORD i = 0; i < count; ++i) {
        if (!list[i].pProcessName) continue;
        CString name = list[i].pProcessName;
        name.MakeLower();
        map[DecimalKey(list[i].ProcessId)] = name;
    }
    wts.WTSFreeMemory(list);
}

void CInventory::AddProcessRows() {
    CFallbackNames fallbackNames(m_wtsapi);
    if (!m_psapi) m_psapi.emplace();
    CPsApi& psapi = *m_psapi;
    DWORD ids[kMaxProcesses];
    DWORD written = 0;
    CRowTable processes;
    if (psapi.EnumProcesses(ids, sizeof ids, &written)) {
        // The platform never reports more than the buffer holds; the bound keeps a faulty count inside it.
        DWORD count = std::min<DWORD>(written / sizeof(DWORD), kMaxProcesses);
        for (DWORD i = 0; i < count; ++i)
            processes.push_back(
                ReportedRow(ProcessName(psapi, fallbackNames, ids[i], m_bWow64), TRUE, ProcessFacts(ids[i])));
    }

    SortByFileName(processes);
    AddRows(std::move(processes));
}
