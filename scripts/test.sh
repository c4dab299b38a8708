#!/usr/bin/env bash
# Installs what is missing, builds the four presets and runs every test: the unit tests natively and again
# under AddressSanitizer and UndefinedBehaviorSanitizer with each fuzz target run briefly over its seeds, the
# Windows tests under Wine on a virtual display, and the checks of the 32-bit build, which is never run.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

for preset in native asan win64 win32; do
    echo "== build $preset"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset"
done

status=0
echo "== test native"
ctest --preset native || status=1
echo "== test asan (sanitizers, fuzz targets over their seeds)"
ctest --preset asan || status=1
echo "== test win64 (Wine)"
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --preset win64 || status=1
echo "== test win32 (built, not run)"
ctest --preset win32 --no-tests=ignore || status=1
# Leave no Wine server of ours behind.
WINEPREFIX="$PWD/build/win64/wineprefix" wineserver -k 2>/dev/null || true
exit $status
