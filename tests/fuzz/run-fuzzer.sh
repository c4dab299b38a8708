#!/usr/bin/env bash
# Runs one fuzz target for SECONDS from its seeds and the corpus in WORK/corpus (where new inputs go), with
# the shared dictionary; an input that fails is kept in WORK/. Prints one line with the executions and the
# coverage, and the end of the log when the target failed. With "fresh", WORK is emptied first.
# Usage: run-fuzzer.sh FUZZER SECONDS WORK [fresh]
set -euo pipefail
fuzzer=$1 seconds=$2 work=$3
here=$(cd "$(dirname "$0")" && pwd)
name=$(basename "$fuzzer")
seeds="$here/seeds/${name#fuzz_}"

[ "${4:-}" = fresh ] && rm -rf "$work"
mkdir -p "$work/corpus"
log="$work/log.txt"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"
status=0
"$fuzzer" -max_total_time="$seconds" -timeout=20 -print_final_stats=1 -dict="$here/kernlist.dict" \
    -artifact_prefix="$work/" "$work/corpus" "$seeds" >"$log" 2>&1 || status=$?

executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1 || true)
coverage=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1 | cut -d' ' -f2 || true)
features=$(grep -o 'ft: [0-9]*' "$log" | tail -n 1 | cut -d' ' -f2 || true)
corpus=$(find "$work/corpus" -type f | wc -l)
result=clean
[ $status -ne 0 ] && result="FAILED (exit $status, log $log)"
printf '%-22s %12s executions  cov %6s  ft %7s  corpus %6s  %s\n' "$name" "${executions:-?}" "${coverage:-?}" \
    "${features:-?}" "$corpus" "$result"
if [ $status -ne 0 ]; then
    grep -v '^#[0-9]' "$log" | tail -n 60
fi
exit $status
