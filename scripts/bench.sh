#!/usr/bin/env bash
# Builds and runs every benchmark and prints one table: each measurement with Kernlist's median, its floor's
# median (the same work done plainly, measured in the same run, pairs taken alternately) and their ratio with
# the least and greatest ratio of a single pair, then how the times grow with the rows.
# Pure computation runs natively (optimised build, processor time); what involves windows and the platform
# runs under Wine on a virtual display (wall-clock time). The figures are printed, never judged.
# scripts/bench.sh --only refresh|report|start|hash|memint|verify|close|services|cli runs one group of the Windows
# benchmarks and nothing else.
set -euo pipefail
only=""
if [ "${1:-}" = "--only" ]; then
    only="${2:?--only needs refresh, report, start, hash, memint, verify, close, services or cli}"
fi
cd "$(dirname "$0")/.."
root=$PWD

scripts/install-deps.sh

echo "Building the benchmarks..."
cmake --preset bench >/dev/null
cmake --build --preset bench --target kernlist_bench_native >/dev/null
cmake --preset win64 >/dev/null
cmake --build --preset win64 --target Kernlist kernlist_bench_wine kernlist_bench_bare kernlist_bench_noverdicts \
    kernlist-cli kernlist_bench_bare_console kernlist_bench_cli_floor >/dev/null

export WINEPREFIX="$root/build/win64/wineprefix-bench"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
trap 'wineserver -k 2>/dev/null || true' EXIT
# A new prefix is made before anything is measured, and its Wine session ended: a desktop started without a
# display would stay in use, and every window the benchmarks make would fail.
[ -d "$WINEPREFIX" ] || { wine wineboot -i >/dev/null 2>&1; wineserver -w; }

printf '%-52s %14s %14s %7s  %s\n' "measurement" "Kernlist" "floor" "ratio" "(min-max of single pairs)"
[ -n "$only" ] || build/bench/bench/kernlist_bench_native
xvfb-run -a -s "-screen 0 1280x1024x24" wine build/win64/bench/kernlist_bench_wine.exe ${only:+--only "$only"} \
    --cli build/win64/bin/kernlist-cli.exe build/win64/bench/kernlist_bench_bare_console.exe \
    build/win64/bench/kernlist_bench_cli_floor.exe \
    build/win64/bin/Kernlist.exe build/win64/bench/kernlist_bench_bare.exe build/win64/bench/kernlist_bench_noverdicts.exe

# The driver services again at the count of a real system: Wine registers seven, Windows 10 and 11 some 400 to
# 500. A prefix of its own gets 400 more (kernel drivers started on demand, so none is ever started); the other
# figures keep Wine's.
if [ -z "$only" ] || [ "$only" = services ]; then
    services_prefix="$root/build/win64/wineprefix-bench-services"
    if [ ! -d "$services_prefix" ]; then
        WINEPREFIX="$services_prefix" wine wineboot -i >/dev/null 2>&1
        reg_file="$services_prefix/drive_c/bench-services.reg"
        {
            printf 'Windows Registry Editor Version 5.00\r\n'
            for i in $(seq 1 400); do
                printf '\r\n[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\BenchDriver%03d]\r\n' "$i"
                printf '"Type"=dword:00000001\r\n"Start"=dword:00000003\r\n"ErrorControl"=dword:00000001\r\n'
                printf '"DisplayName"="Benchmark driver %03d"\r\n' "$i"
                printf '"ImagePath"="\\\\SystemRoot\\\\System32\\\\drivers\\\\bench%03d.sys"\r\n' "$i"
            done
        } >"$reg_file"
        WINEPREFIX="$services_prefix" wine reg import 'C:\bench-services.reg' >/dev/null 2>&1
        WINEPREFIX="$services_prefix" wineserver -k
        WINEPREFIX="$services_prefix" wineserver -w
    fi
    WINEPREFIX="$services_prefix" xvfb-run -a -s "-screen 0 1280x1024x24" wine build/win64/bench/kernlist_bench_wine.exe \
        --only services build/win64/bin/Kernlist.exe build/win64/bench/kernlist_bench_bare.exe
    WINEPREFIX="$services_prefix" wineserver -k 2>/dev/null || true
fi
