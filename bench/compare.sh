#!/usr/bin/env bash
# Our per-photo time against the vips and ImageMagick command-line tools on the same 20
# photographic 24-megapixel JPEGs, in one run. For thumbnail, resize and rotate every tool,
# ours included, runs once per photo as its own process. The watermark apply runs as the
# program runs it, all 20 photos as one batch in one process, each photo timed from the run's
# progress steps; it is set against the floor (`vips copy`: decode and encode only) and an
# ImageMagick command that draws a semi-transparent text box and a tiled text. The table
# gives medians of the per-photo ratios. Peak memory is the largest resident size of one
# process of ours that handles all 20 photos in a row. ONLY=batch runs only brontail-batch
# against ImageMagick and the floor, ONLY=export only the export (sRGB, long edge 2048,
# sharpening, metadata) against the vips tools with exiftool and against ImageMagick.
set -euo pipefail
cd "$(dirname "$0")/.."
BENCH=${BENCH:-build/brontail_bench}
UIBENCH=${UIBENCH:-build/brontail_uibench}
COUNT=${COUNT:-20}
WORK=$(mktemp -d /tmp/brontail-compare.XXXXXX)
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$WORK/in" "$WORK/out"

export VIPS_CONCURRENCY=${VIPS_CONCURRENCY:-$(nproc)}
QUALITIES=(95 92 90 85 80)

echo "making $COUNT photographic 6000x4000 JPEGs..."
# 8 bits a sample: a 16-bit plasma would clip to white when cast below, and so would grain
# around a mean of 128 rather than 0.
convert -size 1500x1000 -seed 7 plasma:fractal -blur 0x1 -depth 8 "$WORK/base.png"
for i in $(seq 1 "$COUNT"); do
    q=${QUALITIES[$((i % ${#QUALITIES[@]}))]}
    # Upscale the plasma, add film-like grain and vary each photo by a hue turn.
    vips resize "$WORK/base.png" "$WORK/big.v" 4 --kernel lanczos3
    vips gaussnoise "$WORK/noise.v" 6000 4000 --sigma 6 --mean 0
    vips add "$WORK/big.v" "$WORK/noise.v" "$WORK/sum.v"
    vips cast "$WORK/sum.v" "$WORK/u8.v" uchar
    vips linear "$WORK/u8.v" "$WORK/p.v" "$(awk "BEGIN{print 0.8+$i*0.01}")" "$((i * 3))"
    vips jpegsave "$WORK/p.v" "$WORK/in/photo$(printf %02d "$i").jpg" --Q "$q"
    echo "$q" >"$WORK/in/photo$(printf %02d "$i").q"
done
rm -f "$WORK"/*.v

now_ms() { date +%s%N | awk '{printf "%.1f", $1/1e6}'; }

# time_cmd CMD...: wall time of one command in ms
time_cmd() {
    local t0 t1
    t0=$(now_ms)
    "$@" >/dev/null 2>&1
    t1=$(now_ms)
    awk -v a="$t0" -v b="$t1" 'BEGIN{printf "%.1f", b-a}'
}

median() { sort -n | awk '{v[NR]=$1} END{if(NR%2){print v[(NR+1)/2]}else{print (v[NR/2]+v[NR/2+1])/2}}'; }

P=$(nproc)
par() { # par CMD-TEMPLATE: runs `sh -c CMD-TEMPLATE _ FILE OUTDIR` for every photo, P at a time
    printf '%s\n' "$WORK"/in/*.jpg | xargs -P "$P" -I{} sh -c "$1" _ {} "$WORK/out/par" >/dev/null 2>&1
}

# brontail-batch, the command-line program, over the same photos as one process with the
# watermark above (a text box and tiled text) in a .btwm file, wall time, against the nearest
# ImageMagick command (the watermark command above) and the floor (`vips copy`), each as one
# process per photo, nproc at a time.
batchcli_section() {
    BATCH=${BATCH:-build/brontail-batch}
    cat >"$WORK/mark.btwm" <<'MARK'
[Watermark]
Format=1
Layers=2
[Layer1]
Kind=Text
Text=© Brontail Studio 2026
Picture=
Opacity=77
Size=50
Repeat=50
Align=9
Enabled=1
Style=White text on black, 40% opacity
[Layer1.Style]
Text=© Brontail Studio 2026
FontName=Tahoma
FontSize=48
FontColor=16777215
FontBold=0
FontItalic=0
FontUnderline=0
FontOpacity=101
BackWidthAuto=0
BackWidth=48
BackWidthStretch=0
BackHeightAuto=1
BackHeight=24
BackRoundness=0
BackColor=0
BackOpacity=101
Align=9
OffsX=10
OffsY=10
[Layer2]
Kind=TiledText
Text=PROOF
Picture=
Opacity=77
Size=50
Repeat=50
Align=5
Enabled=1
Style=White text
[Layer2.Style]
Text=PROOF
FontName=Tahoma
FontSize=48
FontColor=16777215
FontBold=0
FontItalic=0
FontUnderline=0
FontOpacity=254
BackWidthAuto=0
BackWidth=48
BackWidthStretch=0
BackHeightAuto=1
BackHeight=24
BackRoundness=0
BackColor=16777215
BackOpacity=0
Align=0
OffsX=10
OffsY=10
MARK
    magick_mark() {
        convert "$1" \
            \( -size 900x300 xc:none -font DejaVu-Sans -pointsize 120 -fill "rgba(255,255,255,0.35)" \
               -gravity northwest -annotate +0+0 PROOF \) -write mpr:tile +delete \
            \( -size 6000x4000 tile:mpr:tile \) -composite \
            -fill "rgba(0,0,0,0.3)" -draw "rectangle 3900,3760 5990,3990" \
            -gravity southeast -font DejaVu-Sans -pointsize 110 -fill "rgba(255,255,255,0.3)" \
            -annotate +40+40 "(c) Brontail Studio 2026" -quality 90 "$2"
    }
    export -f magick_mark
    rm -rf "$WORK/out/batchcli" "$WORK/out/par"
    mkdir -p "$WORK/out/batchcli" "$WORK/out/par"
    batch_ms=$(time_cmd "$BATCH" --watermark "$WORK/mark.btwm" --out "$WORK/out/batchcli" "$WORK"/in/*.jpg)
    t0=$(now_ms)
    printf '%s\n' "$WORK"/in/*.jpg | xargs -P "$P" -I{} bash -c 'magick_mark "$1" "$2/m_$(basename "$1")"' _ {} "$WORK/out/par" >/dev/null 2>&1
    t1=$(now_ms)
    magick_ms=$(awk -v a="$t0" -v b="$t1" 'BEGIN{print b-a}')
    t0=$(now_ms); par 'vips copy "$1" "$2/c_$(basename "$1")[Q=90]"'; t1=$(now_ms)
    floor_ms=$(awk -v a="$t0" -v b="$t1" 'BEGIN{print b-a}')
    written=$(find "$WORK/out/batchcli" -name '*.jpg' | wc -l)
    printf "\nbrontail-batch over %d photos (%d written), wall time: %.1f ms; ImageMagick (%d at a time) %.1f ms; floor, vips copy (%d at a time) %.1f ms\n" \
        "$COUNT" "$written" "$batch_ms" "$P" "$magick_ms" "$P" "$floor_ms"
    printf "ratios: brontail-batch/floor %s (target <= 1.2), ImageMagick/brontail-batch %s (target >= 5)\n" \
        "$(awk -v a="$batch_ms" -v b="$floor_ms" 'BEGIN{printf "%.3f", a/b}')" \
        "$(awk -v a="$magick_ms" -v b="$batch_ms" 'BEGIN{printf "%.3f", a/b}')"
}

# A quarter turn clockwise of every photo, wall time over all of them, each way 2 processes
# (or workers) at a time: ours, one process per photo as the table above runs it and as one
# rotate run on 2 workers as the program runs it, against `jpegtran -perfect`, the lossless
# floor, and against the turn by decoding and encoding again at the photo's quality (one
# thread a photo, as the rotate run gives each photo's pipeline with 2 workers). The
# ways take turns within each of ROUNDS rounds, so that the load of the machine falls on all
# of them alike; the figures are the medians over the rounds.
rotate_section() {
    local rounds=${ROUNDS:-5} r t0 t1
    local -a jt ours batch decoded
    local rot="$WORK/out/rot"
    elapsed() { awk -v a="$1" -v b="$2" 'BEGIN{printf "%.1f", b-a}'; }
    for r in $(seq 1 "$rounds"); do
        rm -rf "$rot" && mkdir -p "$rot/decoded"
        t0=$(now_ms)
        printf '%s\n' "$WORK"/in/*.jpg | xargs -P 2 -I{} sh -c \
            'jpegtran -rotate 90 -perfect -copy all -outfile "$2/j_$(basename "$1")" "$1"' \
            _ {} "$rot"
        t1=$(now_ms)
        jt+=("$(elapsed "$t0" "$t1")")
        t0=$(now_ms)
        printf '%s\n' "$WORK"/in/*.jpg | xargs -P 2 -n 1 "$BENCH" --run rotate "$rot" >/dev/null
        t1=$(now_ms)
        ours+=("$(elapsed "$t0" "$t1")")
        t0=$(now_ms)
        BRONTAIL_WORKERS=2 "$BENCH" --run rotate-batch "$rot" "$WORK"/in/*.jpg
        t1=$(now_ms)
        batch+=("$(elapsed "$t0" "$t1")")
        t0=$(now_ms)
        # One thread a photo, as the rotate run gives each pipeline when it does two at once.
        printf '%s\n' "$WORK"/in/*.jpg | VIPS_CONCURRENCY=1 xargs -P 2 -n 1 "$BENCH" --run \
            rotate-decoded "$rot/decoded" >/dev/null
        t1=$(now_ms)
        decoded+=("$(elapsed "$t0" "$t1")")
    done
    local m_jt m_ours m_batch m_dec
    m_jt=$(printf '%s\n' "${jt[@]}" | median)
    m_ours=$(printf '%s\n' "${ours[@]}" | median)
    m_batch=$(printf '%s\n' "${batch[@]}" | median)
    m_dec=$(printf '%s\n' "${decoded[@]}" | median)
    ratio() { awk -v a="$1" -v b="$2" 'BEGIN{printf "%.3f", a/b}'; }
    printf "\nquarter turn of %d photos, 2 at a time, wall time, median of %d rounds\n" "$COUNT" "$rounds"
    printf "  jpegtran -rotate 90 -perfect -copy all: %8.1f ms  (rounds: %s)\n" "$m_jt" "${jt[*]}"
    printf "  ours, a process per photo:             %8.1f ms  (rounds: %s)\n" "$m_ours" "${ours[*]}"
    printf "  ours, one rotate run on 2 workers:     %8.1f ms  (rounds: %s)\n" "$m_batch" "${batch[*]}"
    printf "  decoded and encoded again:             %8.1f ms  (rounds: %s)\n" "$m_dec" "${decoded[*]}"
    printf "ratios: ours/jpegtran %s per process, %s as one run (target <= 1.2); decoded/ours %s per process, %s as one run (target >= 3)\n" \
        "$(ratio "$m_ours" "$m_jt")" "$(ratio "$m_batch" "$m_jt")" \
        "$(ratio "$m_dec" "$m_ours")" "$(ratio "$m_dec" "$m_batch")"
    # The files themselves: ours against jpegtran's, byte size.
    local sizes=()
    for f in "$WORK"/in/*.jpg; do
        b=$(basename "$f")
        sizes+=("$(awk -v a="$(stat -c %s "$rot/ours_$b")" -v b="$(stat -c %s "$rot/j_$b")" \
            'BEGIN{printf "%.4f", a/b}')")
    done
    printf "file size, ours/jpegtran, median over the photos: %s (sources: median %s bytes)\n" \
        "$(printf '%s\n' "${sizes[@]}" | median)" \
        "$(stat -c %s "$WORK"/in/*.jpg | median)"
}

# The export as a professional asks for it: each photo in Adobe RGB, given out in sRGB at a
# long edge of 2048 with standard sharpening, the author's fields written and the location
# removed, JPEG at 90. Ours as one save run on its workers, wall time; against the vips tools
# (thumbnail with the sRGB export, sharpen with our standard figures, then exiftool) and
# ImageMagick's one command, each one photo after another, as the job names them.
export_section() {
    local adobe="$WORK/adobe" srgb=/usr/share/color/icc/colord/sRGB.icc
    rm -rf "$adobe" "$WORK/out/export" && mkdir -p "$adobe" "$WORK/out/export"/{ours,vips,magick}
    for f in "$WORK"/in/*.jpg; do
        vips icc_transform "$f" "$adobe/$(basename "$f")[Q=92]" \
            /usr/share/color/icc/colord/AdobeRGB1998.icc --input-profile srgb
    done
    local ours_ms one_ms vips_ms magick_ms t0 t1
    ours_ms=$(time_cmd "$BENCH" --run export-batch "$WORK/out/export/ours" "$adobe"/*.jpg)
    # One worker too: the photos one after another, as the tools below run.
    one_ms=$(BRONTAIL_WORKERS=1 time_cmd "$BENCH" --run export-batch "$WORK/out/export/ours" \
        "$adobe"/*.jpg)
    t0=$(now_ms)
    for f in "$adobe"/*.jpg; do
        b=$(basename "$f" .jpg)
        vips thumbnail "$f" "$WORK/out/export/vips/$b.v" 2048 --export-profile srgb
        vips sharpen "$WORK/out/export/vips/$b.v" "$WORK/out/export/vips/$b.jpg[Q=90]" \
            --sigma 0.6 --x1 2 --m2 3
        exiftool -q -overwrite_original -Artist="Brontail Studio" \
            -Copyright="(c) Brontail Studio 2026" -gps:all= "$WORK/out/export/vips/$b.jpg"
        rm -f "$WORK/out/export/vips/$b.v"
    done
    t1=$(now_ms)
    vips_ms=$(awk -v a="$t0" -v b="$t1" 'BEGIN{printf "%.1f", b-a}')
    t0=$(now_ms)
    for f in "$adobe"/*.jpg; do
        convert "$f" -resize 2048x2048 -unsharp 0x0.6+1.0+0.01 -profile "$srgb" -strip \
            -quality 90 "$WORK/out/export/magick/$(basename "$f")"
    done
    t1=$(now_ms)
    magick_ms=$(awk -v a="$t0" -v b="$t1" 'BEGIN{printf "%.1f", b-a}')
    local written
    written=$(find "$WORK/out/export/ours" -name '*.jpg' | wc -l)
    printf "\nexport of %d Adobe RGB photos (sRGB, long edge 2048, standard sharpening, metadata), wall time\n" "$COUNT"
    printf "  ours, one save run on %d workers (%d written): %8.1f ms\n" "$P" "$written" "$ours_ms"
    printf "  ours, one save run on 1 worker: %8.1f ms\n" "$one_ms"
    local first
    first=$(find "$WORK/out/export/ours" -name '*.jpg' | sort | head -1)
    printf "  first output: %s x %s, profile \"%s\", %s\n" \
        "$(vipsheader -f width "$first")" "$(vipsheader -f height "$first")" \
        "$(exiftool -s3 -ProfileDescription "$first")" "$(exiftool -s3 -EncodingProcess "$first")"
    printf "  vips thumbnail + vips sharpen + exiftool, one after another: %8.1f ms\n" "$vips_ms"
    printf "  ImageMagick -resize -unsharp -profile -strip, one after another: %8.1f ms\n" "$magick_ms"
    printf "ratios: ImageMagick/ours %s (target >= 3), ours/vips-and-exiftool %s (target <= 1); on 1 worker %s and %s\n" \
        "$(awk -v a="$magick_ms" -v b="$ours_ms" 'BEGIN{printf "%.3f", a/b}')" \
        "$(awk -v a="$ours_ms" -v b="$vips_ms" 'BEGIN{printf "%.3f", a/b}')" \
        "$(awk -v a="$magick_ms" -v b="$one_ms" 'BEGIN{printf "%.3f", a/b}')" \
        "$(awk -v a="$one_ms" -v b="$vips_ms" 'BEGIN{printf "%.3f", a/b}')"
}

# ONLY=batch runs just the brontail-batch comparison over the same photos, ONLY=rotate just
# the quarter turns, ONLY=export just the export.
if [[ ${ONLY:-} == batch ]]; then
    batchcli_section
    exit 0
fi
if [[ ${ONLY:-} == rotate ]]; then
    rotate_section
    exit 0
fi
if [[ ${ONLY:-} == export ]]; then
    export_section
    exit 0
fi

declare -A OURS VIPS MAGICK
for f in "$WORK"/in/*.jpg; do
    b=$(basename "$f" .jpg)
    q=$(cat "$WORK/in/$b.q")
    o="$WORK/out"
    OURS[thumbnail,$b]=$(time_cmd "$BENCH" --run thumbnail "$o" "$f")
    VIPS[thumbnail,$b]=$(time_cmd vipsthumbnail "$f" --size 160x160 -o "$o/vt_%s.jpg")
    MAGICK[thumbnail,$b]=$(time_cmd convert "$f" -filter Lanczos -thumbnail 160x160 "$o/mt_$b.jpg")

    OURS[resize,$b]=$(time_cmd "$BENCH" --run resize "$o" "$f")
    VIPS[resize,$b]=$(time_cmd vips resize "$f" "$o/vr_$b.jpg[Q=$q]" 0.5 --kernel lanczos3)
    MAGICK[resize,$b]=$(time_cmd convert "$f" -filter Lanczos -resize 50% -quality "$q" "$o/mr_$b.jpg")

    OURS[rotate,$b]=$(time_cmd "$BENCH" --run rotate "$o" "$f")
    VIPS[rotate,$b]=$(time_cmd vips rot "$f" "$o/vo_$b.jpg[Q=$q]" d90)
    MAGICK[rotate,$b]=$(time_cmd convert "$f" -rotate 90 -quality "$q" "$o/mo_$b.jpg")
    VIPS[watermark,$b]=$(time_cmd vips copy "$f" "$o/vw_$b.jpg[Q=90]")
    MAGICK[watermark,$b]=$(time_cmd convert "$f" \
        \( -size 900x300 xc:none -font DejaVu-Sans -pointsize 120 -fill "rgba(255,255,255,0.35)" \
           -gravity northwest -annotate +0+0 PROOF \) -write mpr:tile +delete \
        \( -size 6000x4000 tile:mpr:tile \) -composite \
        -fill "rgba(0,0,0,0.3)" -draw "rectangle 3900,3760 5990,3990" \
        -gravity southeast -font DejaVu-Sans -pointsize 110 -fill "rgba(255,255,255,0.3)" \
        -annotate +40+40 "(c) Brontail Studio 2026" -quality 90 "$o/mw_$b.jpg")
done
# One worker here, so that each photo's time is its own and sets against one vips process.
while read -r file ms; do
    OURS[watermark,$(basename "$file" .jpg)]=$ms
done < <(BRONTAIL_WORKERS=1 "$BENCH" --run watermark "$WORK/out" "$WORK"/in/*.jpg 2>/dev/null)

printf "\n(watermark: the vips column is the floor, vips copy)\n"
printf "%-10s %10s %10s %10s %12s %12s\n" operation ours_ms vips_ms magick_ms ours/vips magick/ours
for op in thumbnail resize rotate watermark; do
    ours=() ; rv=() ; rm=() ; vt=() ; mt=()
    for f in "$WORK"/in/*.jpg; do
        b=$(basename "$f" .jpg)
        ours+=("${OURS[$op,$b]}"); vt+=("${VIPS[$op,$b]}"); mt+=("${MAGICK[$op,$b]}")
        rv+=("$(awk -v a="${OURS[$op,$b]}" -v b="${VIPS[$op,$b]}" 'BEGIN{printf "%.3f", a/b}')")
        rm+=("$(awk -v a="${MAGICK[$op,$b]}" -v b="${OURS[$op,$b]}" 'BEGIN{printf "%.3f", a/b}')")
    done
    printf "%-10s %10s %10s %10s %12s %12s\n" "$op" \
        "$(printf '%s\n' "${ours[@]}" | median)" "$(printf '%s\n' "${vt[@]}" | median)" \
        "$(printf '%s\n' "${mt[@]}" | median)" \
        "$(printf '%s\n' "${rv[@]}" | median)" "$(printf '%s\n' "${rm[@]}" | median)"
done

# Adding 200 photos to the Import/Edit page (thumbnails ready in the view), one process for
# all of them, against one vipsthumbnail process over the same 200 files.
mkdir -p "$WORK/many" "$WORK/out/many"
n=0
for rep in $(seq 1 10); do
    for f in "$WORK"/in/*.jpg; do
        n=$((n + 1))
        cp "$f" "$WORK/many/shot$(printf %03d "$n").jpg"
    done
done
# Ours on its workers, as the page adds them; vipsthumbnail as nproc processes at a time. The
# first run finds the desktop's thumbnail cache empty (and fills it); the second finds it warm.
export XDG_CACHE_HOME="$WORK/cache"
rm -rf "$XDG_CACHE_HOME"
ours_add=$("$UIBENCH" --run addfiles "$WORK/out/many" "$WORK"/many/*.jpg 2>/dev/null | awk '{print $4}')
warm_add=$("$UIBENCH" --run addfiles "$WORK/out/many" "$WORK"/many/*.jpg 2>/dev/null | awk '{print $4}')
t0=$(now_ms)
printf '%s\n' "$WORK"/many/*.jpg | xargs -P "$(nproc)" -n $(((n + $(nproc) - 1) / $(nproc))) \
    vipsthumbnail --size 120x120 -o "$WORK/out/many/vt_%s.jpg" >/dev/null 2>&1
t1=$(now_ms)
vips_add=$(awk -v a="$t0" -v b="$t1" -v n="$n" 'BEGIN{printf "%.2f", (b-a)/n}')
printf "\nadding %d photos until every thumbnail shows: ours %s ms per photo, vipsthumbnail (%d at a time) %s ms per photo, ratio %s (target <= 1.0)\n" \
    "$n" "$ours_add" "$(nproc)" "$vips_add" \
    "$(awk -v a="$ours_add" -v b="$vips_add" 'BEGIN{printf "%.3f", a/b}')"
printf "adding them again with the shared thumbnail cache warm: %s ms per photo, %s times faster than cold (target >= 5)\n" \
    "$warm_add" "$(awk -v a="$ours_add" -v b="$warm_add" 'BEGIN{printf "%.1f", a/b}')"
"$UIBENCH" 2>/dev/null | grep PaintViewport

# Whole batches, wall time: ours as one process per batch on its workers, as a user runs it,
# against the vips command-line tools over the same files, nproc processes at a time.
wall() { # wall NAME OURS_MS FLOOR_MS TARGET
    printf "%-28s ours %8.1f ms   floor %8.1f ms   ratio %6.3f (target <= %s)\n" "$1" "$2" "$3" \
        "$(awk -v a="$2" -v b="$3" 'BEGIN{printf "%.3f", a/b}')" "$4"
}
mkdir -p "$WORK/out/par"
printf "\nwhole batch of %d photos, wall time (%d workers, %d floor processes at a time)\n" "$COUNT" "$P" "$P"
rm -rf "$WORK/out/batches"
t0=$(now_ms); par 'vips copy "$1" "$2/f_$(basename "$1")[Q=90]"'; t1=$(now_ms)
floor_apply=$(awk -v a="$t0" -v b="$t1" 'BEGIN{print b-a}')
ours_apply=$(time_cmd "$BENCH" --run watermark "$WORK/out" "$WORK"/in/*.jpg)
wall "apply (text box + tiles)" "$ours_apply" "$floor_apply" 1.1
# A corner mark alone: only the JPEG blocks under it are coded again. Against the same floor,
# and against the entropy-coding floor (jpegtran copying every block, P at a time).
rm -rf "$WORK/out/batches"
ours_corner=$(time_cmd "$BENCH" --run watermark-corner "$WORK/out" "$WORK"/in/*.jpg)
wall "apply (corner text box)" "$ours_corner" "$floor_apply" 0.5
t0=$(now_ms); par 'jpegtran -copy all -outfile "$2/t_$(basename "$1")" "$1"'; t1=$(now_ms)
printf "%-28s ours %8.1f ms   jpegtran -copy all %8.1f ms   ratio %6.3f\n" "apply (corner) vs entropy" \
    "$ours_corner" "$(awk -v a="$t0" -v b="$t1" 'BEGIN{print b-a}')" \
    "$(awk -v a="$ours_corner" -v b="$((t1 - t0))" 'BEGIN{printf "%.3f", a/b}')"
rm -rf "$WORK/out/batches"
t0=$(now_ms); par 'vips rot "$1" "$2/r_$(basename "$1")" d90'; t1=$(now_ms)
ours=$(time_cmd "$BENCH" --run rotate-batch "$WORK/out" "$WORK"/in/*.jpg)
wall "rotate" "$ours" "$(awk -v a="$t0" -v b="$t1" 'BEGIN{print b-a}')" 1.1
rm -rf "$WORK/out/batches"
t0=$(now_ms); par 'vips resize "$1" "$2/s_$(basename "$1")" 0.5 --kernel lanczos3'; t1=$(now_ms)
ours=$(time_cmd "$BENCH" --run resize-batch "$WORK/out" "$WORK"/in/*.jpg)
wall "resize to half" "$ours" "$(awk -v a="$t0" -v b="$t1" 'BEGIN{print b-a}')" 1.1
rm -rf "$WORK/out/batches"
one_apply=$(BRONTAIL_WORKERS=1 time_cmd "$BENCH" --run watermark "$WORK/out" "$WORK"/in/*.jpg)
rm -rf "$WORK/out/batches"
two_apply=$(BRONTAIL_WORKERS=2 time_cmd "$BENCH" --run watermark "$WORK/out" "$WORK"/in/*.jpg)
printf "apply, 2 workers over 1: %.1f ms against %.1f ms, speed-up %s (target >= 1.6)\n" \
    "$two_apply" "$one_apply" "$(awk -v a="$one_apply" -v b="$two_apply" 'BEGIN{printf "%.2f", a/b}')"
# The same layers with a shadow, an outline and automatic colours, against the plain layers
# (same workers, same photos), each pair run side by side RUNS times, medians. First as the
# window runs them: automatic colours judge by the thumbnail the view shows, made when the
# photo was added (before the timed run). Then as the command line runs them, with no
# thumbnails at hand: each photo is read small once more, on its worker, for its colours.
RUNS=${RUNS:-5}
apply_run() { # apply_run OP: the run's own time in ms
    rm -rf "$WORK/out/batches"
    "$BENCH" --run "$1" "$WORK/out" "$WORK"/in/*.jpg 2>&1 >/dev/null | awk '/^apply run/{print $3}'
}
for how in window cli; do
    suffix=$([[ $how == window ]] && echo "-window" || echo "")
    readable=() ; plain=()
    for r in $(seq 1 "$RUNS"); do
        readable+=("$(apply_run "watermark-readable$suffix")")
        plain+=("$(apply_run "watermark$suffix")")
    done
    rm_=$(printf '%s\n' "${readable[@]}" | median)
    pm_=$(printf '%s\n' "${plain[@]}" | median)
    printf "apply with shadow, outline and automatic colours (%s): %.1f ms against %.1f ms plain, medians of %d, ratio %s (target <= 1.1)\n" \
        "$([[ $how == window ]] && echo "as the window, thumbnails at hand" || echo "as the command line, no thumbnails")" \
        "$rm_" "$pm_" "$RUNS" "$(awk -v a="$rm_" -v b="$pm_" 'BEGIN{printf "%.3f", a/b}')"
done

echo
decoded_mb=$((6000 * 4000 * 3 / 1024 / 1024))
limit_mb=$((2 * decoded_mb + 100))
for op in thumbnail resize rotate watermark; do
    rm -rf "$WORK/out/batches"
    kb=$( { BRONTAIL_WORKERS=1 /usr/bin/time -f "%M" "$BENCH" --run "$op" "$WORK/out" "$WORK"/in/*.jpg >/dev/null; } 2>&1 | tail -1)
    printf "peak memory, %-9s over %d photos in a row: %5d MB (limit %d MB)\n" "$op" "$COUNT" $((kb / 1024)) "$limit_mb"
done
rm -rf "$WORK/out/batches"
kb=$( { BRONTAIL_WORKERS=2 /usr/bin/time -f "%M" "$BENCH" --run watermark "$WORK/out" "$WORK"/in/*.jpg >/dev/null; } 2>&1 | tail -1)
printf "peak memory, apply with 2 workers over %d photos: %5d MB (limit %d MB: two decoded photos + 150 MB)\n" \
    "$COUNT" $((kb / 1024)) $((2 * decoded_mb + 150))

rotate_section
batchcli_section
export_section
