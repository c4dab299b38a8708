// The driver services: the service manager's list, and each service's settings from its registry key.

#include "checks/DriverServices.h"

#include "platform/AdvApi.h"
#include "platform/Host.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace {

const wchar_t kServicesKey[] = L"SYSTEM\\CurrentControlSet\\Services";
// The service manager hands over at most 256 KiB a call; a longer list comes in several.
const DWORD kMaxListBytes = 256 * 1024;
// A list that came in this many calls is not ending; a real one takes a few.
const int kMaxListCalls = 4096;
// A service's configuration takes at most 8 KiB.
const DWORD kMaxConfigBytes = 8 * 1024;
// The longest string value read: the longest path the system knows.
const DWORD kMaxValueBytes = 32768 * sizeof(WCHAR);

// A service as listed, with its name as the system spells it, which finds its registry key and its
// configuration even where the code page cannot hold every character of it.
struct CListedService {
    CDriverService service;
    std::wstring key;
};

// What GetLastError says of a call that failed, never ERROR_SUCCESS.
DWORD FailureCode() {
    const DWORD error = TheHost().GetLastError();
    return error != ERROR_SUCCESS ? error : ERROR_INVALID_FUNCTION;
}

// The zero-terminated text at text, when all of it lies within the bytes [begin, begin + size): the service
// manager puts its records' texts after them, in the same buffer. Null, or a text outside, reads as none.
std::wstring WideTextIn(const void* begin, size_t size, LPCWSTR text) {
    const uintptr_t first = reinterpret_cast<uintptr_t>(begin), at = reinterpret_cast<uintptr_t>(text);
    if (!text || at < first || at >= first + size) return std::wstring();
    const size_t room = (first + size - at) / sizeof(WCHAR);
    const size_t length = std::find(text, text + room, L'\0') - text;
    return length < room ? std::wstring(text, length) : std::wstring();
}

CString Ansi(const std::wstring& text) { return TheHost().WideToAnsi(text); }

// The records of one call of EnumServicesStatusExW, as many as the buffer holds at most.
void AppendRecords(const ENUM_SERVICE_STATUS_PROCESSW* records, DWORD size, DWORD count,
                   std::vector<CListedService>& listed) {
    count = std::min<DWORD>(count, size / sizeof *records);
    for (DWORD i = 0; i < count; ++i) {
        const ENUM_SERVICE_STATUS_PROCESSW& record = records[i];
        CListedService entry;
        entry.key = WideTextIn(records, size, record.lpServiceName);
        entry.service.name = Ansi(entry.key);
        entry.service.displayName = Ansi(WideTextIn(records, size, record.lpDisplayName));
        entry.service.type = record.ServiceStatusProcess.dwServiceType;
        entry.service.state = record.ServiceStatusProcess.dwCurrentState;
        if (!entry.key.empty()) listed.push_back(std::move(entry));
    }
}

// Every driver service that the service manager lists, in its order, call after call until the list ends.
DWORD ListDriverServices(CAdvApi& api, SC_HANDLE manager, std::vector<CListedService>& listed) {
    std::vector<ENUM_SERVICE_STATUS_PROCESSW> buffer; // the records' own alignment for the texts after them
    DWORD size = 0, resume = 0;
    for (int call = 0; call < kMaxListCalls; ++call) {
        DWORD needed = 0, returned = 0;
        BYTE* data = buffer.empty() ? nullptr : reinterpret_cast<BYTE*>(buffer.data());
        const BOOL complete =
            api.EnumServicesStatusExW(manager, SC_ENUM_PROCESS_INFO, SERVICE_DRIVER, SERVICE_STATE_ALL, data, size,
                                      &needed, &returned, &resume, nullptr);
        const DWORD error = complete ? ERROR_SUCCESS : FailureCode();
        if (!complete && error != ERROR_MORE_DATA) return error;
        if (data) AppendRecords(buffer.data(), size, returned, listed);
        if (complete) return ERROR_SUCCESS;
        const DWORD wanted = std::min(std::max(needed, size), kMaxListBytes);
        if (returned == 0 && wanted <= size) return ERROR_MORE_DATA; // neither records nor a larger buffer
        buffer.assign(wanted / sizeof(ENUM_SERVICE_STATUS_PROCESSW) + 1, ENUM_SERVICE_STATUS_PROCESSW());
        size = wanted;
    }
    return ERROR_MORE_DATA;
}

bool ReadDword(CRegistryKey& key, LPCWSTR name, DWORD& value) {
    DWORD type = 0, data = 0, size = sizeof data;
    if (key.QueryValue(name, &type, reinterpret_cast<BYTE*>(&data), &size) != ERROR_SUCCESS) return false;
    if (type != REG_DWORD || size != sizeof data) return false;
    value = data;
    return true;
}

bool IsString(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ; }

// A string value up to its first zero, whether or not the data ends with one. False when it is missing, of
// another type or cannot be read. One call for a value of a path's usual length; a longer one, or one that grows
// meanwhile, is read again into a buffer of the size the call gave.
bool ReadString(CRegistryKey& key, LPCWSTR name, CString& text) {
    std::vector<WCHAR> data(MAX_PATH + 1, L'\0');
    for (int attempt = 0; attempt < 3; ++attempt) {
        DWORD type = 0, size = static_cast<DWORD>((data.size() - 1) * sizeof(WCHAR));
        const LONG status = key.QueryValue(name, &type, reinterpret_cast<BYTE*>(data.data()), &size);
        if (status == ERROR_MORE_DATA && IsString(type) && size <= kMaxValueBytes) {
            data.assign(size / sizeof(WCHAR) + 2, L'\0');
            continue;
        }
        if (status != ERROR_SUCCESS || !IsString(type)) return false;
        const size_t length = std::min<size_t>(size / sizeof(WCHAR), data.size() - 1);
        text = Ansi(std::wstring(data.data(), std::find(data.data(), data.data() + length, L'\0')));
        return true;
    }
    return false;
}

// The start type and image path from the service's key; false when the key cannot be opened. A value that is
// missing stays unknown (the start type) or empty (the image path: the loader then takes <name>.sys).
bool ReadRegistrySettings(CAdvApi& api, HKEY services, CListedService& entry) {
    CRegistryKey key(api, services, entry.key.c_str(), KEY_QUERY_VALUE);
    if (!key.IsOpen()) return false;
    ReadDword(key, L"Start", entry.service.startType);
    ReadString(key, L"ImagePath", entry.service.imagePath);
    return true;
}

// The same settings from the service manager's configuration of the service.
bool ReadManagerSettings(CAdvApi& api, SC_HANDLE manager, CListedService& entry) {
    CServiceHandle service(api, api.OpenServiceW(manager, entry.key.c_str(), SERVICE_QUERY_CONFIG));
    if (!service) return false;
    DWORD needed = 0;
    api.QueryServiceConfigW(service, nullptr, 0, &needed);
    if (needed < sizeof(QUERY_SERVICE_CONFIGW) || needed > kMaxConfigBytes) return false;
    std::vector<QUERY_SERVICE_CONFIGW> buffer(needed / sizeof(QUERY_SERVICE_CONFIGW) + 1);
    const DWORD size = static_cast<DWORD>(buffer.size() * sizeof(QUERY_SERVICE_CONFIGW));
    if (!api.QueryServiceConfigW(service, buffer.data(), size, &needed)) return false;
    entry.service.startType = buffer[0].dwStartType;
    entry.service.imagePath = Ansi(WideTextIn(buffer.data(), size, buffer[0].lpBinaryPathName));
    return true;
}

CString NameOrNumber(DWORD value, const char* const* names, DWORD count) {
    if (value == CDriverService::kUnknown) return CString();
    if (value < count && names[value]) return names[value];
    CString number;
    number.Format("%lu", static_cast<unsigned long>(value));
    return number;
}

} // namespace

DWORD ReadDriverServices(const CSystemFolders& folders, std::vector<CDriverService>& services) {
    services.clear();
    CAdvApi api;
    // Listing needs no more than the right to connect and enumerate, which every user has.
    CServiceHandle manager(api, api.OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ENUMERATE_SERVICE));
    if (!manager) return FailureCode();
    std::vector<CListedService> listed;
    const DWORD error = ListDriverServices(api, manager, listed);
    if (error != ERROR_SUCCESS) return error;

    // The registry values are local reads; the service manager's configuration is a call to another process for
    // each service, several times slower.
    CRegistryKey servicesKey(api, HKEY_LOCAL_MACHINE, kServicesKey, KEY_READ);
    for (CListedService& entry : listed) {
        const bool read = (servicesKey.IsOpen() && ReadRegistrySettings(api, servicesKey, entry)) ||
                          ReadManagerSettings(api, manager, entry);
        if (read) entry.service.resolvedPath = ResolveImagePath(entry.service.imagePath, entry.service.name, folders);
        services.push_back(std::move(entry.service));
    }
    return ERROR_SUCCESS;
}

CString ServiceTypeName(DWORD type) {
    static const char* const names[] = {nullptr, "kernel driver", "file system driver", nullptr, nullptr, nullptr,
                                        nullptr, nullptr,         "recognizer driver"};
    return type == 0 ? CString() : NameOrNumber(type, names, sizeof names / sizeof *names);
}

CString StartTypeName(DWORD startType) {
    static const char* const names[] = {"boot", "system", "automatic", "on demand", "disabled"};
    return NameOrNumber(startType, names, sizeof names / sizeof *names);
}

CString ServiceStateName(DWORD state) {
    static const char* const names[] = {nullptr,   "stopped",          "start pending", "stop pending",
                                        "running", "continue pending", "pause pending", "paused"};
    return state == 0 ? CString() : NameOrNumber(state, names, sizeof names / sizeof *names);
}
