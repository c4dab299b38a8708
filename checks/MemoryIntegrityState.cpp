// The machine's memory integrity state: the kernel's code integrity options, then the registry.

#include "checks/MemoryIntegrityState.h"

#include "platform/AdvApi.h"
#include "platform/NtDllApi.h"

#include <cstring>
#include <string>

namespace {

// Asks the kernel for its code integrity options and, unless the enforcement bit is set there,
// turns to three registry values. A set bit ends the query at once with kRunning. Otherwise
// Configuration reads and weighs the values, and the kernel's answer is put in front of the
// registry's in source, so the text shows both. A failed kernel query makes the kind kUnknown
// whatever the registry holds.
const ULONG kSystemCodeIntegrityInformation = 103;
const ULONG kHvciKmciEnabled = 0x400;   // CODEINTEGRITY_OPTION_HVCI_KMCI_ENABLED
const ULONG kHvciKmciAuditMode = 0x800; // CODEINTEGRITY_OPTION_HVCI_KMCI_AUDITMODE_ENABLED
const char kScenarioKey[] =
    "SYSTEM\\CurrentControlSet\\Control\\DeviceGuard\\Scenarios\\HypervisorEnforcedCodeIntegrity";
const char kPolicyKey[] = "SOFTWARE\\Policies\\Microsoft\\Windows\\DeviceGuard";

// The kernel fills this in place, so the order and width of the two fields must stay as they are.
struct CodeIntegrityInformation { // SYSTEM_CODEINTEGRITY_INFORMATION
    ULONG length;
    ULONG options;
};

struct RegistryValue {
    const char* key;
    const char* name;
    LONG result = ERROR_FILE_NOT_FOUND;
    DWORD data = 0;

    // The data counts only after a successful read, so a value that is missing does not compare
    // equal even to 0.
    bool Is(DWORD value) const { return result == ERROR_SUCCESS && data == value; }
    // A value that is not set is an answer too; any other error leaves open what it holds.
    bool Readable() const { return result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND; }
    CString Text() const {
        CString text;
        if (result == ERROR_SUCCESS)
            text.Format("HKLM\\%s %s = %lu", key, name, static_cast<unsigned long>(data));
        else if (result == ERROR_FILE_NOT_FOUND)
            text.Format("HKLM\\%s %s is not set", key, name);
        else
            text.Format("HKLM\\%s %s cannot be read (error %ld)", key, name, static_cast<long>(result));
        return text;
    }
};

// The keys and names are ASCII: widened character by character.
std::wstring Wide(const char* ascii) { return std::wstring(ascii, ascii + std::strlen(ascii)); }

RegistryValue Read(CAdvApi& api, const char* key, const char* name) {
    RegistryValue value{key, name};
    value.result = ReadRegistryDword(api, HKEY_LOCAL_MACHINE, Wide(key).c_str(), Wide(name).c_str(), value.data);
    return value;
}

// What the registry says of the configuration: on, off, or unknown (kConfigured, kOff, kUnknown), and why.
CMemoryIntegrityState Configuration() {
    CAdvApi api;
    const RegistryValue enabled = Read(api, kScenarioKey, "Enabled");
    const RegistryValue vbs = Read(api, kPolicyKey, "EnableVirtualizationBasedSecurity");
    const RegistryValue policy = Read(api, kPolicyKey, "HypervisorEnforcedCodeIntegrity");
    CMemoryIntegrityState state;
    if (enabled.Is(1)) {
        state.kind = CMemoryIntegrityState::kConfigured;
        state.source = enabled.Text();
    } else if (vbs.Is(1) && (policy.Is(1) || policy.Is(2))) {
        // The policy needs both values: with virtualization-based security at 1 and the integrity
        // value at 0, this branch is not taken.
        state.kind = CMemoryIntegrityState::kConfigured;
        state.source = "Group Policy: " + vbs.Text() + ", " + policy.Text();
    } else {
        // Off takes an answer from all three values. If Enabled is not set and one policy value
        // fails with access denied, the result is kUnknown.
        bool readable = enabled.Readable() && vbs.Readable() && policy.Readable();
        state.kind = readable ? CMemoryIntegrityState::kOff : CMemoryIntegrityState::kUnknown;
        state.source = enabled.Text() + "; " + vbs.Text() + "; " + policy.Text();
    }
    return state;
}

} // namespace

CMemoryIntegrityState QueryMemoryIntegrityState() {
    // The length has to be filled in before the call; the options start at 0.
    CodeIntegrityInformation info = {sizeof info, 0};
    ULONG returned = 0;
    LONG status = CNtDllApi().QuerySystemInformation(kSystemCodeIntegrityInformation, &info, sizeof info, &returned);
    CString kernel;
    if (status != 0) {
        kernel.Format("NtQuerySystemInformation(SystemCodeIntegrityInformation) failed with status 0x%08lX",
                      static_cast<unsigned long>(static_cast<ULONG>(status)));
    } else {
        kernel.Format("NtQuerySystemInformation(SystemCodeIntegrityInformation): options 0x%08lX, "
                      "CODEINTEGRITY_OPTION_HVCI_KMCI_ENABLED %s%s",
                      static_cast<unsigned long>(info.options), info.options & kHvciKmciEnabled ? "set" : "clear",
                      info.options & kHvciKmciAuditMode ? ", in audit mode" : "");
        // The audit bit alone does not count as running: options 0x800 go on to the registry,
        // while 0xC00 return here with "set, in audit mode" in the text.
        if (info.options & kHvciKmciEnabled) return {CMemoryIntegrityState::kRunning, kernel};
    }
    // Not running, or the kernel would not say: the registry tells configured from off, but never running
    // from not running.
    CMemoryIntegrityState state = Configuration();
    // Only the kind is overridden: with Enabled = 1 and a failed query the state is unknown, yet
    // the source still names the registry value.
    if (status != 0) state.kind = CMemoryIntegrityState::kUnknown;
    state.source = kernel + "; " + state.source;
    return state;
}

LPCSTR MemoryIntegrityStateWord(CMemoryIntegrityState::Kind kind) {
    switch (kind) {
    case CMemoryIntegrityState::kRunning:
        return "running";
    case CMemoryIntegrityState::kConfigured:
        return "configured";
    case CMemoryIntegrityState::kOff:
        return "off";
    default:
        return "unknown";
    }
}
