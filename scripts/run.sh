#!/usr/bin/env bash
# Runs Kernlist: installs what a fresh Debian machine lacks, builds the x64 program where it is missing or out
# of date (win64 preset) and starts build/win64/bin/Kernlist.exe under Wine, in a Wine prefix of its own.
#
# With a display (DISPLAY set) the window opens there, and the script ends when the window is closed.
# Without one, Kernlist runs on a virtual display (Xvfb): the script photographs the window, saves a report
# through "Save...", closes Kernlist and prints where the two files are.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

scripts/install-deps.sh

build=build/win64
[ -f "$build/CMakeCache.txt" ] || cmake --preset win64 >/dev/null
echo "Building Kernlist (x64) where needed..."
cmake --build --preset win64 --target Kernlist kernlist_drive kernlist-cli >/dev/null

export WINEPREFIX="$root/$build/wineprefix-run"
export WINEDEBUG=-all
# No offer to install the .NET and HTML engines into a new prefix: Kernlist needs neither.
export WINEDLLOVERRIDES="mscoree,mshtml="
exe="$root/$build/bin/Kernlist.exe"
drive="$root/$build/tests/e2e/kernlist_drive.exe"
echo "For scripts: WINEPREFIX=$WINEPREFIX wine $root/$build/bin/kernlist-cli.exe --help"

if [ -n "${DISPLAY:-}" ]; then
    exec wine "$exe"
fi

out="$root/$build/run"
mkdir -p "$out"
screenshot="$out/kernlist.png"
report="$out/Kernlist.txt"
rm -f "$screenshot" "$report" "$out/display"

xvfb_pid=""
kernlist_pid=""
cleanup() {
    if [ -n "$kernlist_pid" ] && kill -0 "$kernlist_pid" 2>/dev/null; then kill "$kernlist_pid" 2>/dev/null || true; fi
    wineserver -k 2>/dev/null || true
    if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
    rm -f "$out/display"
}
trap cleanup EXIT

# Xvfb picks a free display and writes its number once it accepts clients.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$out/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 300); do
    [ -s "$out/display" ] && break
    sleep 0.1
done
[ -s "$out/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$out/display")"

# A new prefix is made once, before two programs could both try to make it.
[ -d "$WINEPREFIX" ] || wine wineboot -i >/dev/null 2>&1

wine "$exe" &
kernlist_pid=$!
wine "$drive" wait

window=$(xdotool search --onlyvisible --name '^Kernlist$' 2>/dev/null | head -n1 || true)
import -window "${window:-root}" "$screenshot"
wine "$drive" save "$report"
wine "$drive" close
wait "$kernlist_pid" || true
kernlist_pid=""

echo "Screenshot: $screenshot"
echo "Report:     $report"
