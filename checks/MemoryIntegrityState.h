#pragma once
// Whether memory integrity (hypervisor-protected code integrity) runs on this machine, is configured to run
// and does not, or is off; and where that was learnt. What cannot be learnt stays unknown: never "off" for
// want of an answer.
//
// Running: the code integrity options that the kernel enforces, from NtQuerySystemInformation with
// SystemCodeIntegrityInformation (103), a SYSTEM_CODEINTEGRITY_INFORMATION whose Length the caller sets
// ("NtQuerySystemInformation function", learn.microsoft.com/windows/win32/api/winternl/nf-winternl-
// ntquerysysteminformation); CODEINTEGRITY_OPTION_HVCI_KMCI_ENABLED (0x400) is set while it enforces kernel
// mode code integrity, CODEINTEGRITY_OPTION_HVCI_KMCI_AUDITMODE_ENABLED (0x800) in audit mode (winternl.h).
//
// Configured: the registry values that turn it on, as "Enable virtualization-based protection of code
// integrity" (learn.microsoft.com/windows/security/hardware-security/enable-virtualization-based-protection-
// of-code-integrity) documents them: "Enabled" = 1 under the key
//   HKLM\SYSTEM\CurrentControlSet\Control\DeviceGuard\Scenarios\HypervisorEnforcedCodeIntegrity
// (the Windows Security switch and the registry method), or the Group Policy "Turn On Virtualization Based
// Security", under HKLM\SOFTWARE\Policies\Microsoft\Windows\DeviceGuard: "EnableVirtualizationBasedSecurity"
// = 1 with "HypervisorEnforcedCodeIntegrity" = 1 (with UEFI lock) or 2 (without lock). These are what
// Win32_DeviceGuard reports as SecurityServicesConfigured 2; its SecurityServicesRunning 2 is the option bit
// above. Whether the hardware can run it (AvailableSecurityProperties) is known to WMI alone and is not asked.

#include "framework/String.h"
#include "platform/WinTypes.h"

struct CMemoryIntegrityState {
    enum Kind { kRunning, kConfigured, kOff, kUnknown };
    Kind kind = kUnknown;
    CString source; // what was read, and what it said
};

// Asks the kernel and reads the registry (ntdll.dll and advapi32.dll through the host).
CMemoryIntegrityState QueryMemoryIntegrityState();

// "running", "configured", "off", "unknown".
LPCSTR MemoryIntegrityStateWord(CMemoryIntegrityState::Kind kind);
