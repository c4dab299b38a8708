// The simulated advapi32.dll: the service manager's list of driver services, their configurations, and the
// registry keys beneath HKLM\SYSTEM\CurrentControlSet\Services, with the buffer rules of the real calls.

#include "tests/sim/SimServices.h"

#include "tests/sim/SimHost.h"

#include <cstring>
#include <mutex>

namespace {

// The service calls put this code in SimHost::lastError and return FALSE or null. The registry
// calls return it directly and leave lastError alone.
const DWORD kErrorInvalidHandle = 6;
// Handles map to indices into SimHost::services, so the largest size_t can stand for the manager
// without meeting a real index.
const size_t kManager = SIZE_MAX; // the handle's entry of the manager, or of the Services key
const wchar_t kServicesKey[] = L"SYSTEM\\CurrentControlSet\\Services";

// Folds ASCII letters only, so names that differ in the case of other letters stay different.
std::wstring Folded(std::wstring text) {
    for (wchar_t& c : text)
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    return text;
}

// Handles are plain numbers from NewHandle. They are looked up in the maps and never dereferenced.
template <class Handle> Handle AsHandle(uintptr_t value) { return reinterpret_cast<Handle>(value); }

// The entry of an open handle, or nullptr.
const size_t* EntryOf(const std::map<uintptr_t, size_t>& open, const void* handle) {
    const auto found = open.find(reinterpret_cast<uintptr_t>(handle));
    return found == open.end() ? nullptr : &found->second;
}

// The service of that name, or SIZE_MAX.
size_t FindService(const SimHost& host, LPCWSTR name) {
    // A null name ends the loop at once and counts as not found. That result equals kManager, so a
    // caller must test for it before storing it behind a handle.
    for (size_t i = 0; name && i < host.services.size(); ++i)
        if (Folded(host.services[i].name) == Folded(name)) return i;
    return SIZE_MAX;
}

// Counts the terminating zero: "abc" takes four characters, 8 bytes when WCHAR has two.
size_t TextBytes(const std::wstring& text) { return (text.size() + 1) * sizeof(WCHAR); }

// Copies text with its zero to at and returns where it lies; at moves past it.
LPWSTR PutText(BYTE*& at, const std::wstring& text) {
    LPWSTR placed = reinterpret_cast<LPWSTR>(at);
    std::memcpy(at, text.c_str(), TextBytes(text));
    at += TextBytes(text);
    return placed;
}

// A key of the registry's values (SimHost::registry) beside the services' keys: HKLM\<subKey>.
LONG OpenValuesKey(SimHost& host, LPCWSTR subKey, REGSAM access, HKEY* result) {
    std::lock_guard<std::recursive_mutex> lock(host.mutex);
    host.registryAccess.push_back(access);
    // The path is folded before the lookup, so registry and registryErrors have to be keyed by
    // folded paths.
    const std::string path = SimHost::Fold("HKLM\\" + host.WideToAnsi(subKey).str());
    // A planned error wins over the lookup, so a key can fail to open whether or not it exists.
    auto error = host.registryErrors.find(path);
    if (error != host.registryErrors.end()) return error->second;
    if (!host.registry.count(path)) return ERROR_FILE_NOT_FOUND;
    const uintptr_t handle = host.NewHandle();
    host.valuesKeys[handle] = path;
    // Counts only the keys opened here, and RegCloseKey takes them off again. Handles in
    // registryKeys don't enter the count.
    ++host.registryKeysOpen;
    *result = AsHandle<HKEY>(handle);
    return ERROR_SUCCESS;
}

// As the real call: the value's type and size always; its data when there is room, else ERROR_MORE_DATA.
LONG QueryValuesKey(SimHost& host, HKEY key, LPCWSTR name, DWORD* type, BYTE* data, DWORD* size) {
    std::lock_guard<std::recursive_mutex> lock(host.mutex);
    // The caller must have found the key in valuesKeys, because operator[] would add an entry for
    // an unknown one.
    const auto& values = host.registry[host.valuesKeys[reinterpret_cast<uintptr_t>(key)]];
    auto value = values.find(SimHost::Fold(host.WideToAnsi(name ? name : L"").str()));
    if (value == values.end()) return ERROR_FILE_NOT_FOUND;
    if (type) *type = value->second.type;
    // The caller's room has to be read before the next line overwrites it with the value's real
    // size.
    DWORD room = size ? *size : 0;
    if (size) *size = static_cast<DWORD>(value->second.data.size());
    if (!data) return ERROR_SUCCESS;
    if (room < value->second.data.size()) return ERROR_MORE_DATA;
    std::memcpy(data, value->second.data.data(), value->second.data.size());
    return ERROR_SUCCESS;
}

// Has to match what EnumServicesStatusExW writes for one service, since both the fit test and the
// size still needed rest on it.
size_t RecordBytes(const SimHost::Service& service) {
    return sizeof(ENUM_SERVICE_STATUS_PROCESSW) + TextBytes(service.name) + TextBytes(service.displayName);
}

} // namespace

// Explicit values come first, so a test can replace a value derived from the service's fields,
// even with another type or malformed data. A service without an image path has no derived
// ImagePath value at all.
std::optional<SimHost::RegValue> SimHost::ValueOf(const Service& service, const std::wstring& name) const {
    for (const auto& value : service.values)
        if (Folded(value.first) == Folded(name)) return value.second;
    auto dword = [](DWORD value) {
        std::vector<BYTE> data(sizeof value);
        std::memcpy(data.data(), &value, sizeof value);
        return RegValue{REG_DWORD, data};
    };
    const std::wstring folded = Folded(name);
    if (folded == L"type") return dword(service.type);
    if (folded == L"start") return dword(service.startType);
    if (folded == L"displayname") return RegValue{REG_SZ, StringData(service.displayName)};
    if (folded == L"imagepath" && service.imagePath) return RegValue{REG_EXPAND_SZ, StringData(*service.imagePath)};
    return std::nullopt;
}

// Without termination the final zero is left out, as registry strings may be stored: "ab" gives 4
// bytes instead of 6 with two-byte characters.
std::vector<BYTE> SimHost::StringData(const std::wstring& text, bool terminated) {
    const size_t bytes = (text.size() + (terminated ? 1 : 0)) * sizeof(WCHAR);
    std::vector<BYTE> data(bytes);
    std::memcpy(data.data(), text.c_str(), bytes);
    return data;
}

namespace sim {

// The access mask is ignored. Failures come from the arguments or from openManagerError.
SC_HANDLE WINAPI OpenSCManagerW(LPCWSTR machine, LPCWSTR database, DWORD) {
    SimHost& host = SimHost::Current();
    if (machine || database) {
        host.lastError = ERROR_INVALID_PARAMETER; // only the local manager and its active database are modelled
        return nullptr;
    }
    if (host.openManagerError) {
        host.lastError = host.openManagerError;
        return nullptr;
    }
    const uintptr_t handle = host.NewHandle();
    host.serviceHandles[handle] = kManager;
    return AsHandle<SC_HANDLE>(handle);
}

// Hands out the matching services in pieces. A caller repeats the call with the same resume
// variable while it fails with ERROR_MORE_DATA; without one, each call starts from the first
// service again.
BOOL WINAPI EnumServicesStatusExW(SC_HANDLE manager, SC_ENUM_TYPE level, DWORD serviceType, DWORD serviceState,
                                  BYTE* buffer, DWORD size, DWORD* needed, DWORD* returned, DWORD* resume,
                                  LPCWSTR group) {
    SimHost& host = SimHost::Current();
    // Recorded before any check, so refused calls show up too.
    host.listBufferSizes.push_back(size);
    const size_t* entry = EntryOf(host.serviceHandles, manager);
    if (!entry || *entry != kManager) {
        host.lastError = kErrorInvalidHandle;
        return FALSE;
    }
    if (level != SC_ENUM_PROCESS_INFO || serviceState != SERVICE_STATE_ALL || group || !needed || !returned) {
        host.lastError = ERROR_INVALID_PARAMETER;
        return FALSE;
    }
    std::vector<const SimHost::Service*> rest;
    // The resume value is an index into all services, not into the filtered ones.
    for (size_t i = resume ? *resume : 0; i < host.services.size(); ++i)
        if (host.services[i].listed && (host.services[i].type & serviceType)) rest.push_back(&host.services[i]);
    *needed = *returned = 0;
    // Reports more data but hands over nothing, asks for no bytes and leaves resume where it was,
    // so a caller that merely repeats the call gets no further.
    if (host.listStalls) {
        host.lastError = ERROR_MORE_DATA;
        return FALSE;
    }

    // As many records as fit, and the servicesPerCall limit allows; their texts after all of them.
    size_t count = 0, bytes = 0;
    // Counts whole records with their texts. With sizes 100, 120 and 90 and a 230-byte buffer, two
    // fit (220 bytes) and needed ends as 90, the rest alone.
    while (count < rest.size() && count < host.servicesPerCall && bytes + RecordBytes(*rest[count]) <= size)
        bytes += RecordBytes(*rest[count++]);
    auto* records = reinterpret_cast<ENUM_SERVICE_STATUS_PROCESSW*>(buffer);
    BYTE* texts = buffer + count * sizeof(ENUM_SERVICE_STATUS_PROCESSW);
    for (size_t i = 0; i < count; ++i) {
        // Built in a local and copied over, because the byte buffer need not be aligned for the
        // structure. The name pointers lead into the caller's buffer and last only as long as it
        // does.
        ENUM_SERVICE_STATUS_PROCESSW record;
        std::memset(&record, 0, sizeof record);
        record.lpServiceName = PutText(texts, rest[i]->name);
        record.lpDisplayName = PutText(texts, rest[i]->displayName);
        record.ServiceStatusProcess.dwServiceType = rest[i]->type;
        record.ServiceStatusProcess.dwCurrentState = rest[i]->state;
        std::memcpy(&records[i], &record, sizeof record);
    }
    *returned = static_cast<DWORD>(count);
    // Also true when nothing matched: the call succeeds with no records.
    if (count == rest.size()) {
        if (resume) *resume = 0;
        return TRUE;
    }
    if (resume) {
        size_t skipped = 0, index = *resume; // the next call starts after the records handed over
        // Steps over filtered services without counting them. With A listed, B unlisted and C
        // listed, handing over A from index 0 leaves 1; the next call passes B and returns C.
        for (; index < host.services.size() && skipped < count; ++index)
            if (host.services[index].listed && (host.services[index].type & serviceType)) ++skipped;
        *resume = static_cast<DWORD>(index);
    }
    for (size_t i = count; i < rest.size(); ++i)
        *needed += static_cast<DWORD>(RecordBytes(*rest[i]));
    host.lastError = ERROR_MORE_DATA;
    return FALSE;
}

SC_HANDLE WINAPI OpenServiceW(SC_HANDLE manager, LPCWSTR name, DWORD) {
    SimHost& host = SimHost::Current();
    const size_t* entry = EntryOf(host.serviceHandles, manager);
    if (!entry || *entry != kManager) {
        host.lastError = kErrorInvalidHandle;
        return nullptr;
    }
    // Noted before the lookup, so attempts on missing or unreadable services are recorded as well.
    host.configQueries.push_back(name ? name : L"");
    const size_t index = FindService(host, name);
    // An unlisted service doesn't exist for the manager, yet RegOpenKeyExW still finds its key.
    if (index == SIZE_MAX || !host.services[index].listed) {
        host.lastError = ERROR_SERVICE_DOES_NOT_EXIST;
        return nullptr;
    }
    if (!host.services[index].configReadable) {
        host.lastError = ERROR_ACCESS_DENIED;
        return nullptr;
    }
    const uintptr_t handle = host.NewHandle();
    host.serviceHandles[handle] = index;
    return AsHandle<SC_HANDLE>(handle);
}

BOOL WINAPI QueryServiceConfigW(SC_HANDLE handle, QUERY_SERVICE_CONFIGW* config, DWORD size, DWORD* needed) {
    SimHost& host = SimHost::Current();
    const size_t* entry = EntryOf(host.serviceHandles, handle);
    // The manager's entry must be refused here, as it would index far beyond the services below.
    if (!entry || *entry == kManager) {
        host.lastError = kErrorInvalidHandle;
        return FALSE;
    }
    const SimHost::Service& service = host.services[*entry];
    const std::wstring path = service.imagePath.value_or(L"");
    // A string holding one zero, which PutText follows with its own: the double zero that ends an
    // empty dependency list.
    const std::wstring empty, noDependencies(1, L'\0');
    *needed = static_cast<DWORD>(sizeof(QUERY_SERVICE_CONFIGW) + TextBytes(path) + TextBytes(empty) +
                                 TextBytes(noDependencies) + TextBytes(empty) + TextBytes(service.displayName));
    // needed is already set, so a first call with a null config learns the size for the second.
    if (!config || size < *needed) {
        host.lastError = ERROR_INSUFFICIENT_BUFFER;
        return FALSE;
    }
    BYTE* texts = reinterpret_cast<BYTE*>(config) + sizeof(QUERY_SERVICE_CONFIGW);
    QUERY_SERVICE_CONFIGW filled;
    std::memset(&filled, 0, sizeof filled);
    filled.dwServiceType = service.type;
    filled.dwStartType = service.startType;
    filled.lpBinaryPathName = PutText(texts, path);
    filled.lpLoadOrderGroup = PutText(texts, empty);
    filled.lpDependencies = PutText(texts, noDependencies);
    filled.lpServiceStartName = PutText(texts, empty);
    filled.lpDisplayName = PutText(texts, service.displayName);
    std::memcpy(config, &filled, sizeof filled);
    return TRUE;
}

// Serves manager and service handles alike, as both live in one map. Closing a handle twice fails
// the second time.
BOOL WINAPI CloseServiceHandle(SC_HANDLE handle) {
    SimHost& host = SimHost::Current();
    if (!host.serviceHandles.erase(reinterpret_cast<uintptr_t>(handle))) {
        host.lastError = kErrorInvalidHandle;
        return FALSE;
    }
    return TRUE;
}

// Takes one of three ways: another key under HKLM goes to the registry map, the Services key gets
// the manager's entry, and a name beneath an open Services key gets that service's index.
LONG WINAPI RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD, REGSAM access, HKEY* result) {
    SimHost& host = SimHost::Current();
    *result = nullptr;
    size_t opened;
    if (key == HKEY_LOCAL_MACHINE && subKey && Folded(subKey) != Folded(kServicesKey))
        return OpenValuesKey(host, subKey, access, result);
    if (key == HKEY_LOCAL_MACHINE) {
        if (!subKey) return ERROR_FILE_NOT_FOUND;
        if (host.servicesKeyError) return static_cast<LONG>(host.servicesKeyError);
        opened = kManager;
    } else {
        const size_t* entry = EntryOf(host.registryKeys, key);
        if (!entry) return kErrorInvalidHandle;
        if (*entry != kManager) return ERROR_FILE_NOT_FOUND; // the services' keys are modelled without subkeys
        host.keyOpens.push_back(subKey ? subKey : L"");
        opened = FindService(host, subKey);
        // Without this test a missing service would be stored as kManager and act as the Services
        // key itself.
        if (opened == SIZE_MAX) return ERROR_FILE_NOT_FOUND;
        if (!host.services[opened].keyReadable) return ERROR_ACCESS_DENIED;
    }
    const uintptr_t handle = host.NewHandle();
    host.registryKeys[handle] = opened;
    *result = AsHandle<HKEY>(handle);
    return ERROR_SUCCESS;
}

LONG WINAPI RegQueryValueExW(HKEY key, LPCWSTR name, DWORD* reserved, DWORD* type, BYTE* data, DWORD* size) {
    SimHost& host = SimHost::Current();
    // Keys of the registry map are handled first; the rest of this function sees only the Services
    // key and the services' keys.
    if (host.valuesKeys.count(reinterpret_cast<uintptr_t>(key))) return QueryValuesKey(host, key, name, type, data, size);
    const size_t* entry = EntryOf(host.registryKeys, key);
    if (!entry) return kErrorInvalidHandle;
    if (reserved || (data && !size)) return ERROR_INVALID_PARAMETER;
    if (*entry != kManager) host.valueQueries.push_back(name ? name : L"");
    // The Services key itself has no values, and its entry must not be used as an index.
    const std::optional<SimHost::RegValue> value =
        *entry == kManager ? std::nullopt : host.ValueOf(host.services[*entry], name ? name : L"");
    if (!value) return ERROR_FILE_NOT_FOUND;
    if (type) *type = value->type;
    const DWORD bytes = static_cast<DWORD>(value->data.size());
    // Without a size the call only tells whether the value exists, and its type.
    if (!size) return ERROR_SUCCESS;
    const DWORD room = *size;
    *size = bytes;
    if (!data) return ERROR_SUCCESS;
    if (room < bytes) return ERROR_MORE_DATA;
    // Empty data is skipped, since the pointer of an empty vector may be null.
    if (bytes) std::memcpy(data, value->data.data(), bytes);
    return ERROR_SUCCESS;
}

LONG WINAPI RegCloseKey(HKEY key) {
    SimHost& host = SimHost::Current();
    // NewHandle numbers both kinds of key, so the map that holds the handle tells which kind is
    // closed.
    if (host.valuesKeys.erase(reinterpret_cast<uintptr_t>(key))) {
        --host.registryKeysOpen;
        return ERROR_SUCCESS;
    }
    return host.registryKeys.erase(reinterpret_cast<uintptr_t>(key)) ? ERROR_SUCCESS : kErrorInvalidHandle;
}

} // namespace sim
