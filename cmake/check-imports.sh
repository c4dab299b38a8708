#!/bin/sh
# Fails when a Windows executable imports a library that Kernlist must bind at run time from the system
# directory only: an import is resolved through the DLL search order, which looks beside the program first.
# comdlg32 is among them for the time it costs: imported, it loads the printing stack at every start.
# Usage: check-imports.sh OBJDUMP EXE...
objdump=$1
shift
status=0
for exe in "$@"; do
    imports=$("$objdump" -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p')
    [ -n "$imports" ] || { echo "$exe: no import table found" >&2; status=1; continue; }
    echo "$exe imports:" $imports
    for dll in version.dll psapi.dll wtsapi32.dll ntdll.dll comdlg32.dll wintrust.dll crypt32.dll; do
        if printf '%s\n' "$imports" | grep -qix "$dll"; then
            echo "$exe must not import $dll" >&2
            status=1
        fi
    done
done
exit $status
