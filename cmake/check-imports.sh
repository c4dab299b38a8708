#!/bin/sh
# Fails when a Windows executable imports a library that Kernlist must bind at run time from the system
# directory only: an import is resolved through the DLL search order, which looks beside the program first.
# comdlg32 is among them for the time it costs: imported, it loads the printing stack at every start.
# The executables after --console are console programs, which must not import the window system either: it
# costs a GUI thread and a session connection at every start, and under Wine a desktop process that keeps
# the program's standard handles open.
# Usage: check-imports.sh OBJDUMP EXE... [--console EXE...]
objdump=$1
shift
bound="version.dll psapi.dll wtsapi32.dll ntdll.dll comdlg32.dll wintrust.dll crypt32.dll shell32.dll ole32.dll
       advapi32.dll setupapi.dll"
window="user32.dll gdi32.dll comctl32.dll comdlg32.dll"
forbidden=$bound
status=0
for exe in "$@"; do
    if [ "$exe" = --console ]; then
        forbidden="$bound $window"
        continue
    fi
    imports=$("$objdump" -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p')
    [ -n "$imports" ] || { echo "$exe: no import table found" >&2; status=1; continue; }
    echo "$exe imports:" $imports
    for dll in $forbidden; do
        if printf '%s\n' "$imports" | grep -qix "$dll"; then
            echo "$exe must not import $dll" >&2
            status=1
        fi
    done
done
exit $status
