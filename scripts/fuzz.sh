#!/usr/bin/env bash
# Builds the fuzz targets (preset asan: clang, libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer)
# and runs each for SECONDS (default 60), two at a time, from its seeds and the corpus that earlier runs
# gathered in build/asan/fuzz/<target>/corpus. Prints the executions and coverage of each target; an input
# that makes a target fail is kept in build/asan/fuzz/<target>/. Exits non-zero when a target failed.
# Usage: scripts/fuzz.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
# Every target that tests/fuzz/CMakeLists.txt builds.
targets=($(sed -n '/^set(fuzz_targets/,/)/p' tests/fuzz/CMakeLists.txt | tr '()' '  ' | tr ' ' '\n' |
    grep -v -e '^set$' -e '^fuzz_targets$' -e '^$' | sed 's/^/fuzz_/'))

scripts/install-deps.sh
cmake --preset asan >/dev/null
cmake --build --preset asan --target "${targets[@]}"

out=build/asan/fuzz
mkdir -p "$out"
echo "== fuzzing ${#targets[@]} targets for $seconds s each, two at a time"
status=0
printf '%s\n' "${targets[@]}" |
    xargs -P 2 -I{} sh -c "tests/fuzz/run-fuzzer.sh build/asan/tests/fuzz/{} $seconds $out/{} >$out/{}.txt 2>&1" ||
    status=1
for t in "${targets[@]}"; do cat "$out/$t.txt"; done
exit $status
