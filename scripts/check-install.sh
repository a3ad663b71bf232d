#!/usr/bin/env bash
# Installs the build in BUILD_DIR into a temporary prefix and checks what lands where: the
# programs, the desktop entry, the icons, the AppStream metadata, the manual pages and the
# copyright and changelog files; the entry and the metadata are validated when
# the validators are installed. Prints the installed files.
set -euo pipefail
build=${1:?usage: check-install.sh BUILD_DIR [WITH_BATCH]}
with_batch=${2:-0}  # 1 when the command-line batch program is built
prefix=$(mktemp -d /tmp/brontail-install.XXXXXX)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

id=org.brontail.brontailpro
expected=(
    bin/brontail
    share/applications/$id.desktop
    share/metainfo/$id.metainfo.xml
    share/icons/hicolor/scalable/apps/$id.svg
    share/man/man1/brontail.1.gz
    share/man/man1/brontail-batch.1.gz
    share/doc/brontail-pro/copyright
    share/doc/brontail-pro/changelog.gz
)
for size in 16 24 32 48 64 128 256; do
    expected+=("share/icons/hicolor/${size}x${size}/apps/$id.png")
done
if [[ "$with_batch" == 1 ]]; then
    expected+=(bin/brontail-batch)
fi
status=0
for f in "${expected[@]}"; do
    if [[ ! -f "$prefix/$f" ]]; then
        echo "missing: $f"
        status=1
    fi
done
[[ -x "$prefix/bin/brontail" ]] || { echo "bin/brontail is not executable"; status=1; }
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$prefix/share/applications/$id.desktop" || status=1
fi
if command -v appstreamcli >/dev/null; then
    appstreamcli validate --no-net "$prefix/share/metainfo/$id.metainfo.xml" >/dev/null || status=1
fi
(cd "$prefix" && find . -type f | sort)
exit $status
