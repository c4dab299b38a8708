// The process pass over any answers of Psapi and the Terminal Services list: identifiers (0, 4, repeated),
// paths of any length, with or without the zero byte when cut, processes that do not open or whose modules
// cannot be read, records with null or long names, missing libraries and entry points. Each row must carry
// the name that the rules give its identifier, and every handle, list and library must be given back.

#include "tests/fuzz/FuzzCommon.h"

#include <algorithm>
#include <map>
#include <vector>

namespace {

const char* const kMissable[] = {"psapi.dll",
                                 "psapi.dll!EnumProcesses",
                                 "psapi.dll!EnumProcessModules",
                                 "psapi.dll!GetModuleFileNameExA",
                                 "wtsapi32.dll",
                                 "wtsapi32.dll!WTSEnumerateProcessesA",
                                 "wtsapi32.dll!WTSFreeMemory",
                                 "kernel32.dll!QueryFullProcessImageNameA"};

DWORD TakePid(FuzzedDataProvider& data) {
    return data.ConsumeBool() ? data.ConsumeIntegralInRange<DWORD>(0, 12) : data.ConsumeIntegral<DWORD>();
}

std::string Placeholder(DWORD pid) {
    if (pid == 0) return "Idle";
    if (pid == 4) return "System";
    return "PID = " + std::to_string(static_cast<int>(pid));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    FuzzedDataProvider data(bytes, size);
    SimHost host;
    const uint8_t missing = data.ConsumeIntegral<uint8_t>();
    for (size_t i = 0; i < sizeof kMissable / sizeof *kMissable; ++i)
        if (missing & (1u << i) && data.ConsumeIntegralInRange<uint8_t>(0, 3) == 0) host.missing.insert(kMissable[i]);
    const uint8_t flags = data.ConsumeIntegral<uint8_t>();
    host.enumProcessesFails = (flags & 7) == 0;
    host.wtsFails = (flags & 0x38) == 0;
    host.wtsNullList = (flags & 0xC0) == 0x40;
    // A 32-bit build on 64-bit Windows: the modules of a 64-bit process cannot be listed, its image names it.
    if (data.ConsumeBool()) host.RunUnderWow64();
    host.SetModules({});

    const size_t processCount = data.ConsumeIntegralInRange<size_t>(0, 24);
    for (size_t i = 0; i < processCount && data.remaining_bytes() > 0; ++i) {
        SimHost::Process p;
        p.pid = TakePid(data);
        const uint8_t how = data.ConsumeIntegral<uint8_t>();
        p.canOpen = how & 1;
        p.modulesReadable = how & 2;
        p.terminatesWhenCut = how & 4;
        p.is64Bit = how & 8;
        p.path = TakeText(data, 300);
        host.processes.push_back(p);
    }
    const size_t recordCount = data.ConsumeIntegralInRange<size_t>(0, 24);
    for (size_t i = 0; i < recordCount && data.remaining_bytes() > 0; ++i) {
        SimHost::WtsRecord r;
        r.pid = TakePid(data);
        if (data.ConsumeBool()) r.name = TakeText(data, 300);
        host.wtsRecords.push_back(r);
    }
    if (data.ConsumeBool())
        host.enumProcessesBytes = data.ConsumeIntegralInRange<DWORD>(0, static_cast<DWORD>(4 * host.processes.size()));

    // The names the rules give.
    auto has = [&](const char* name) { return host.missing.count(name) > 0; };
    const bool psapi = !has("psapi.dll"), wts = !has("wtsapi32.dll");
    const bool listGiven = wts && !has("wtsapi32.dll!WTSEnumerateProcessesA") && !host.wtsFails && !host.wtsNullList;
    std::map<DWORD, std::string> fallback;
    if (listGiven)
        for (const auto& r : host.wtsRecords)
            if (r.name) fallback[r.pid] = Lower(host, *r.name);
    std::vector<RowName> expected;
    size_t identifiers = 0;
    // The list is fetched only for a process that does not open, and returned unless WTSFreeMemory is missing.
    bool fetched = false;
    if (psapi && !has("psapi.dll!EnumProcesses") && !host.enumProcessesFails) {
        identifiers = host.enumProcessesBytes.value_or(static_cast<DWORD>(4 * host.processes.size())) / 4;
        for (size_t i = 0; i < identifiers; ++i) {
            const DWORD pid = host.processes[i].pid;
            std::string name = Placeholder(pid);
            auto first = std::find_if(host.processes.begin(), host.processes.end(),
                                      [&](const SimHost::Process& p) { return p.pid == pid; });
            fetched |= !first->canOpen;
            if (first->canOpen) {
                const bool listed = first->modulesReadable && !has("psapi.dll!EnumProcessModules");
                if (listed && host.wow64 && first->is64Bit) {
                    if (!has("kernel32.dll!QueryFullProcessImageNameA") && !first->path.empty())
                        name = first->path.substr(0, MAX_PATH - 1);
                } else if (listed && !has("psapi.dll!GetModuleFileNameExA")) {
                    name = first->path.substr(0, MAX_PATH - 1);
                }
            } else if (fallback.count(pid) && !fallback[pid].empty()) {
                name = fallback[pid].substr(0, MAX_PATH - 1);
            }
            expected.push_back(SingleByteRowName(host, name));
        }
    }
    std::sort(expected.begin(), expected.end());

    {
        FuzzInventory inventory;
        inventory.checkBox = TRUE;
        inventory.m_list.m_hWnd = host.CreateList();
        inventory.PrepareSystemLocations();
        inventory.RefreshList();

        FUZZ_CHECK(host.messages.empty());
        FUZZ_CHECK(host.openProcessCalls == static_cast<int>(identifiers));
        for (DWORD bufferSize : host.enumProcessModulesSizes)
            FUZZ_CHECK(bufferSize == sizeof(HMODULE));
        const SimHost::List& list = host.ListOf(inventory.m_list);
        FUZZ_CHECK(list.rows.size() == expected.size());
        FUZZ_CHECK(SortedRowNames(list, 0, list.rows.size()) == expected);
    }
    CheckReleased(host, fetched && listGiven && has("wtsapi32.dll!WTSFreeMemory") ? 1 : 0);
    return 0;
}
