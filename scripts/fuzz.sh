#!/usr/bin/env bash
# Runs every fuzz target for a while from its seed corpus and prints how many inputs each ran.
# Usage: scripts/fuzz.sh BUILD_DIR SECONDS [TARGET...]
set -uo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:?build folder}
SECONDS_EACH=${2:-300}
shift 2 || true
TARGETS=("$@")
if [[ ${#TARGETS[@]} -eq 0 ]]; then
    TARGETS=(xml ini users hint outname jpegquality exif)
fi
FINDINGS="$BUILD/findings"
mkdir -p "$FINDINGS"
status=0
printf '%-12s %12s %10s %s\n' target runs exec/s result
for t in "${TARGETS[@]}"; do
    work="$BUILD/corpus/$t"
    mkdir -p "$work"
    log="$BUILD/fuzz_$t.log"
    # Inputs stay small, as the files these readers meet are; RSS is bounded too.
    "$BUILD/fuzz/fuzz_$t" -max_total_time="$SECONDS_EACH" -print_final_stats=1 \
        -rss_limit_mb=2048 -timeout=10 -artifact_prefix="$FINDINGS/$t-" \
        "$work" "fuzz/corpus/$t" >"$log" 2>&1
    rc=$?
    runs=$(grep -m1 'stat::number_of_executed_units' "$log" | awk '{print $2}')
    speed=$(grep -m1 'stat::average_exec_per_sec' "$log" | awk '{print $2}')
    result=clean
    if [[ $rc -ne 0 ]]; then
        result="FINDING (see $log)"
        status=1
    fi
    printf '%-12s %12s %10s %s\n' "$t" "${runs:-?}" "${speed:-?}" "$result"
done
exit $status
