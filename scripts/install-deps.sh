#!/usr/bin/env bash
# Installs every Debian package Brontail Pro needs to build, run, test and benchmark.
# Idempotent: when everything is present it only asks dpkg and returns.
set -euo pipefail

PACKAGES=(
    # toolchain
    g++ cmake ninja-build ccache pkg-config make
    # libraries
    qt6-base-dev libgl-dev libvips-dev libexiv2-dev libjpeg62-turbo-dev
    libcurl4-openssl-dev libssl-dev libcpp-httplib-dev
    # lossless JPEG turns (TurboJPEG transforms)
    libturbojpeg0-dev
    # tests and benchmarks; clang's libFuzzer and sanitizer runtimes for `make fuzz`
    libgtest-dev libbenchmark-dev clang libclang-rt-14-dev
    # the static checks of `make tidy`
    clang-tidy-14
    # independent references the tests and benchmarks compare against
    libvips-tools imagemagick exiv2 libjpeg-turbo-progs
    # a Flickr client written elsewhere, to hold the loopback peer to the real signing
    python3 python3-flickrapi
    # a real display for trying the program headless, and a font for text rendering
    xvfb xauth fonts-dejavu-core time
    # checks of the desktop entry and the AppStream metadata, and the .deb packager
    desktop-file-utils appstream dpkg-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
    status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
    [[ "$status" == "installed" ]] || missing+=("$p")
done

if [[ ${#missing[@]} -eq 0 ]]; then
    exit 0
fi

echo "install-deps: installing ${missing[*]}"
SUDO=()
if [[ $(id -u) -ne 0 ]]; then
    SUDO=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" apt-get update -qq
"${SUDO[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
