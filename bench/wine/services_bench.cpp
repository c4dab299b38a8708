// The driver services: Kernlist's reading, resolving and join with the loaded modules against the same advapi32
// calls written plainly (the service manager's list, each service's registry key), and the two ways to a
// service's start type and image path that Kernlist chose between: the service manager's configuration of each
// service and the service's registry key.

#include "bench/wine/WineBench.h"
#include "checks/ServiceJoin.h"
#include "tests/sim/CheckBoxInventory.h"

#include <string>
#include <vector>

namespace {

const int kRounds = 41;
// The service manager's configuration costs a call to its process per service, some 50 ms under Wine: the
// choice is measured on the first services only, in fewer pairs.
const size_t kChoiceServices = 50;
const int kChoiceRounds = 7;

// The names of the driver services that the service manager lists, read plainly.
std::vector<std::wstring> ListPlainly(SC_HANDLE manager) {
    std::vector<std::wstring> names;
    std::vector<ENUM_SERVICE_STATUS_PROCESSW> buffer;
    DWORD size = 0, resume = 0, needed = 0, returned = 0;
    for (;;) {
        BYTE* data = buffer.empty() ? nullptr : reinterpret_cast<BYTE*>(buffer.data());
        const BOOL complete = ::EnumServicesStatusExW(manager, SC_ENUM_PROCESS_INFO, SERVICE_DRIVER, SERVICE_STATE_ALL,
                                                      data, size, &needed, &returned, &resume, nullptr);
        for (DWORD i = 0; data && i < returned; ++i)
            names.push_back(buffer[i].lpServiceName);
        if (complete || ::GetLastError() != ERROR_MORE_DATA) return names;
        size = std::max(needed, size);
        buffer.assign(size / sizeof(ENUM_SERVICE_STATUS_PROCESSW) + 1, ENUM_SERVICE_STATUS_PROCESSW());
    }
}

// Start type and image path of each service from its registry key.
void SettingsFromRegistry(HKEY services, const std::vector<std::wstring>& names) {
    for (const std::wstring& name : names) {
        HKEY key;
        if (::RegOpenKeyExW(services, name.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) continue;
        DWORD start = 0, size = sizeof start;
        ::RegQueryValueExW(key, L"Start", nullptr, nullptr, reinterpret_cast<BYTE*>(&start), &size);
        WCHAR path[1024];
        size = sizeof path;
        ::RegQueryValueExW(key, L"ImagePath", nullptr, nullptr, reinterpret_cast<BYTE*>(path), &size);
        ::RegCloseKey(key);
    }
}

// The same from the service manager's configuration of each service.
void SettingsFromManager(SC_HANDLE manager, const std::vector<std::wstring>& names) {
    std::vector<BYTE> config(8192);
    for (const std::wstring& name : names) {
        SC_HANDLE service = ::OpenServiceW(manager, name.c_str(), SERVICE_QUERY_CONFIG);
        if (!service) continue;
        DWORD needed = 0;
        ::QueryServiceConfigW(service, reinterpret_cast<QUERY_SERVICE_CONFIGW*>(config.data()),
                              static_cast<DWORD>(config.size()), &needed);
        ::CloseServiceHandle(service);
    }
}

double Timed(const std::function<void()>& work) {
    const double start = NowMs();
    work();
    return NowMs() - start;
}

} // namespace

// The floor of Kernlist's query: the list, then each service's key. The number of services.
size_t PlainServiceQuery() {
    SC_HANDLE manager = ::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ENUMERATE_SERVICE);
    const std::vector<std::wstring> names = ListPlainly(manager);
    HKEY services;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Services", 0, KEY_READ, &services) ==
        ERROR_SUCCESS) {
        SettingsFromRegistry(services, names);
        ::RegCloseKey(services);
    }
    ::CloseServiceHandle(manager);
    return names.size();
}

void ServiceBenchmarks(bool smoke) {
    CheckBoxInventory inventory;
    inventory.PrepareSystemLocations();
    inventory.RefreshList();
    const CSystemFolders folders = SystemFoldersOf(inventory);
    const int rounds = smoke ? 1 : kRounds;

    size_t count = 0;
    std::vector<CDriverService> services;
    Pairs query = RunPairs(
        "", "ms", rounds,
        [&] {
            return Timed([&] {
                ReadDriverServices(folders, services);
                const CServiceTable table = JoinServices(inventory.m_rows, services, folders);
                ServicesNotLoaded(inventory.m_rows, services, folders);
            });
        },
        [&] { return Timed([&] { count = PlainServiceQuery(); }); });
    if (services.size() != count)
        std::printf("services: Kernlist read %zu services, the floor %zu\n", services.size(), count);
    query.what = "driver services, read and joined (" + std::to_string(count) + ")";
    PrintPairs(query);

    // The choice: each service's settings from the service manager against its registry key. A ratio above 1
    // is what the registry saves.
    SC_HANDLE manager = ::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ENUMERATE_SERVICE);
    std::vector<std::wstring> names = ListPlainly(manager);
    if (names.size() > kChoiceServices) names.resize(kChoiceServices);
    HKEY key = nullptr;
    ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Services", 0, KEY_READ, &key);
    PrintPairs(RunPairs(
        "service settings: manager's config vs registry (" + std::to_string(names.size()) + ")", "ms",
        smoke ? 1 : kChoiceRounds, [&] { return Timed([&] { SettingsFromManager(manager, names); }); },
        [&] { return Timed([&] { SettingsFromRegistry(key, names); }); }));
    if (key) ::RegCloseKey(key);
    ::CloseServiceHandle(manager);
}
