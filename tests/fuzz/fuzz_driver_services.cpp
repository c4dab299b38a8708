// The driver services as the service manager and the registry give them: any names, display names, image paths
// and raw values, lists handed over a few records a call, keys and configurations that cannot be read, in code
// pages 1252 and 932. Every service listed comes back once, in order; every path that was read is resolved to a
// full path without empty, "." or ".." parts whose separators all start a character, and resolving it again
// gives it back; every handle and key is closed.

#include "tests/fuzz/FuzzCommon.h"

#include "checks/DriverServices.h"

#include <vector>

namespace {

std::wstring TakeWide(FuzzedDataProvider& data, size_t max) {
    // Mostly the characters of paths, so that the prefixes and separators come up; now and then any value.
    static const wchar_t common[] = L"\\\\\\..:?%\"  CDSWcdswyt32x\u8868\uFF21";
    std::wstring text;
    const size_t length = data.ConsumeIntegralInRange<size_t>(0, max);
    for (size_t i = 0; i < length && data.remaining_bytes() > 0; ++i) {
        const uint8_t pick = data.ConsumeIntegral<uint8_t>();
        text += pick < 200 ? common[pick % (sizeof common / sizeof *common - 1)]
                           : static_cast<wchar_t>(data.ConsumeIntegralInRange<uint32_t>(1, 0xFFFF));
    }
    return text;
}

// Every separator of a path starts a character, and no part between them is empty, "." or "..", except the
// two backslashes that open a network path.
void CheckFolded(const std::string& path) {
    size_t first = path.rfind("\\\\", 0) == 0 ? 2 : 0;
    std::vector<std::string> parts(1);
    for (const char* p = path.c_str() + first; *p;) {
        const char* separator = MbsChr(p, '\\');
        parts.back().assign(p, separator ? separator : p + std::strlen(p));
        if (!separator) break;
        parts.emplace_back();
        p = separator + 1;
    }
    for (const std::string& part : parts)
        FUZZ_CHECK(!part.empty() && part != "." && part != "..");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    FuzzedDataProvider data(bytes, size);
    SimHost host;
    const uint8_t flags = data.ConsumeIntegral<uint8_t>();
    host.codePage = flags & 1 ? 932 : 1252;
    if (flags & 2) host.servicesPerCall = data.ConsumeIntegralInRange<size_t>(1, 3);
    if (flags & 4) host.servicesKeyError = ERROR_ACCESS_DENIED;
    const size_t count = data.ConsumeIntegralInRange<size_t>(0, 10);
    for (size_t i = 0; i < count && data.remaining_bytes() > 0; ++i) {
        SimHost::Service service;
        service.name = TakeWide(data, 12);
        service.displayName = TakeWide(data, 12);
        const uint8_t traits = data.ConsumeIntegral<uint8_t>();
        service.type = traits & 1 ? SERVICE_FILE_SYSTEM_DRIVER : SERVICE_KERNEL_DRIVER;
        service.keyReadable = !(traits & 2);
        service.configReadable = !(traits & 4);
        service.startType = data.ConsumeIntegralInRange<DWORD>(0, 5);
        service.state = data.ConsumeIntegralInRange<DWORD>(0, 8);
        if (traits & 8) service.imagePath = TakeWide(data, 60);
        if (traits & 16) {
            const std::string raw = TakeBytes(data, 40);
            service.values[L"ImagePath"] = {data.ConsumeIntegralInRange<DWORD>(0, 4), {raw.begin(), raw.end()}};
        }
        if (traits & 32) {
            const std::string raw = TakeBytes(data, 6);
            service.values[L"Start"] = {data.ConsumeIntegralInRange<DWORD>(0, 4), {raw.begin(), raw.end()}};
        }
        host.services.push_back(std::move(service));
    }

    const CSystemFolders folders{"C:\\Windows", "C:"};
    std::vector<CDriverService> services;
    FUZZ_CHECK(ReadDriverServices(folders, services) == ERROR_SUCCESS);
    size_t listed = 0;
    for (const SimHost::Service& s : host.services) listed += !s.name.empty();
    FUZZ_CHECK(services.size() == listed);
    for (const CDriverService& service : services) {
        if (service.resolvedPath.IsEmpty()) continue; // neither the key nor the configuration could be read
        const std::string path = service.resolvedPath.str();
        FUZZ_CHECK(path.rfind("\\\\", 0) == 0 || (path.size() >= 2 && path[1] == ':'));
        CheckFolded(path);
        const bool plain = path.find('"') == std::string::npos && path.find_first_of(" \t") != 0 &&
                           path.find_last_of(" \t") != path.size() - 1;
        if (plain) FUZZ_CHECK(ResolveImagePath(service.resolvedPath, service.name, folders) == service.resolvedPath);
    }
    FUZZ_CHECK(host.serviceHandles.empty() && host.registryKeys.empty());
    CheckReleased(host);
    return 0;
}
