/*
 * Stands in for the advapi32 calls under their own names inside namespace sim, working on the
 * current SimHost. Handles from the open calls go to the enumerating and querying ones, then to
 * the matching close call.
 */
#pragma once
// The simulated advapi32.dll: the service manager and the registry keys of the services, over SimHost::services.

#include "platform/WinTypes.h"

namespace sim {

SC_HANDLE WINAPI OpenSCManagerW(LPCWSTR machine, LPCWSTR database, DWORD access);
BOOL WINAPI EnumServicesStatusExW(SC_HANDLE manager, SC_ENUM_TYPE level, DWORD serviceType, DWORD serviceState,
                                  BYTE* buffer, DWORD size, DWORD* needed, DWORD* returned, DWORD* resume,
                                  LPCWSTR group);
SC_HANDLE WINAPI OpenServiceW(SC_HANDLE manager, LPCWSTR name, DWORD access);
BOOL WINAPI QueryServiceConfigW(SC_HANDLE service, QUERY_SERVICE_CONFIGW* config, DWORD size, DWORD* needed);
// Closes what OpenSCManagerW and OpenServiceW return; registry keys need RegCloseKey.
BOOL WINAPI CloseServiceHandle(SC_HANDLE handle);
LONG WINAPI RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM access, HKEY* result);
LONG WINAPI RegQueryValueExW(HKEY key, LPCWSTR name, DWORD* reserved, DWORD* type, BYTE* data, DWORD* size);
LONG WINAPI RegCloseKey(HKEY key);

} // namespace sim
