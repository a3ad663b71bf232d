#!/usr/bin/env bash
# How the program behaves as a batch grows: 1-megapixel JPEGs (20 different photos, copied
# to make up the count) added, selected, marked and saved in one process per batch size, on
# the real pages and engines. Prints each step's time per photo and the peak memory, and each
# size's time against the 100-photo batch (the target: within 15 %).
#   bench/scale.sh [BUILD_DIR] [SIZES...]   (default: build 100 1000 5000)
set -euo pipefail
BUILD=${1:-build}
shift || true
SIZES=("${@:-100 1000 5000}")
read -r -a SIZES <<<"${SIZES[*]}"
UIBENCH="$BUILD/brontail_uibench"
WORK=$(mktemp -d /tmp/brontail-scale.XXXXXX)
trap 'rm -rf "$WORK"' EXIT
export QT_QPA_PLATFORM=offscreen
# A cache of the run's own: the first add of each size meets it cold.
export XDG_CACHE_HOME="$WORK/cache"

mkdir -p "$WORK/seed"
for i in $(seq 1 20); do
    vips gaussnoise "$WORK/seed/n.v" 1224 816 --mean 128 --sigma 50
    vips jpegsave "$WORK/seed/n.v" "$WORK/seed/p$i.jpg" --Q 90
done
rm -f "$WORK/seed/n.v"

printf "%8s %10s %10s %10s %10s %10s %9s\n" photos "add ms" "select ms" "apply ms" "save ms" \
    "total ms" "peak MB"
base=""
for n in "${SIZES[@]}"; do
    dir="$WORK/n$n"
    mkdir -p "$dir/in" "$dir/work"
    for k in $(seq 1 "$n"); do
        cp "$WORK/seed/p$(((k - 1) % 20 + 1)).jpg" "$dir/in/photo$(printf %05d "$k").jpg"
    done
    line=$("$UIBENCH" --run scale "$dir/work" "$dir"/in/*.jpg 2>/dev/null)
    read -r _ _ _ add _ sel _ app _ sav _ peak <<<"$line"
    total=$(awk -v a="$add" -v b="$sel" -v c="$app" -v d="$sav" 'BEGIN{printf "%.3f", a+b+c+d}')
    base=${base:-$total}
    printf "%8s %10s %10s %10s %10s %10s %9s   x%s of the 100-photo time per photo\n" "$n" \
        "$add" "$sel" "$app" "$sav" "$total" "$peak" \
        "$(awk -v a="$total" -v b="$base" 'BEGIN{printf "%.2f", a/b}')"
    rm -rf "$dir"
done
