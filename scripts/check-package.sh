#!/usr/bin/env bash
# Builds the .deb of the build in BUILD_DIR into a temporary folder (the programs must be
# built) and checks it as Debian would: the copyright file (machine-readable) and the
# changelog in the package's doc folder, the manual pages compressed, and no error from
# lintian. Lintian's warnings are printed. Exits 77 (skipped) when lintian is not installed.
set -euo pipefail
build=${1:?usage: check-package.sh BUILD_DIR}
if ! command -v lintian >/dev/null || ! command -v cpack >/dev/null; then
    echo "lintian or cpack is not installed: the package is not checked"
    exit 77
fi
out=$(mktemp -d /tmp/brontail-package.XXXXXX)
trap 'rm -rf "$out"' EXIT
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out" >"$out/cpack.log" 2>&1 ||
    { cat "$out/cpack.log"; exit 1; }
deb=$(find "$out" -maxdepth 1 -name '*.deb' | head -n 1)
[[ -n "$deb" ]] || { echo "cpack made no .deb"; cat "$out/cpack.log"; exit 1; }
name=$(dpkg-deb -f "$deb" Package)
version=$(dpkg-deb -f "$deb" Version)
tree="$out/tree"
dpkg-deb -x "$deb" "$tree"

status=0
fail() { echo "$*"; status=1; }
doc="$tree/usr/share/doc/$name"
[[ -f "$doc/copyright" ]] || fail "missing: usr/share/doc/$name/copyright"
[[ -f "$doc/changelog.gz" ]] || fail "missing: usr/share/doc/$name/changelog.gz"
if [[ -f "$doc/copyright" ]]; then
    head -n 1 "$doc/copyright" |
        grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
        fail "copyright is not in the machine-readable format"
fi
if [[ -f "$doc/changelog.gz" ]]; then
    # The newest entry names this package at this version.
    gzip -dc "$doc/changelog.gz" >"$out/changelog"
    [[ "$(dpkg-parsechangelog -l "$out/changelog" -S Source)" == "$name" ]] ||
        fail "the changelog is not this package's"
    [[ "$(dpkg-parsechangelog -l "$out/changelog" -S Version)" == "$version" ]] ||
        fail "the changelog's newest entry is not version $version"
fi
for page in brontail brontail-batch; do
    gz="$tree/usr/share/man/man1/$page.1.gz"
    if [[ ! -f "$gz" ]]; then
        fail "missing: usr/share/man/man1/$page.1.gz"
        continue
    fi
    gzip -t "$gz" || fail "$page.1.gz is not a whole gzip file"
    if command -v man >/dev/null; then
        warnings=$(MANWIDTH=80 man --warnings -l "$gz" 2>&1 >/dev/null || true)
        [[ -z "$warnings" ]] || fail "man $page: $warnings"
    fi
done

# Root runs lintian too, with a complaint of its own on standard error that is no finding.
lintian --tag-display-limit 0 "$deb" >"$out/lintian.txt" 2>"$out/lintian.err" || true
grep -v '^running with root privileges' "$out/lintian.err" >&2 || true
cat "$out/lintian.txt"
if grep -q '^E: ' "$out/lintian.txt"; then
    fail "lintian reports errors"
fi
exit $status
