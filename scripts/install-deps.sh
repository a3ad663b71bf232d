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
    # the desktop's Secret Service for tokens and keys (QtKeychain loads libsecret when it runs)
    qtkeychain-qt6-dev libsecret-1-0
    # lossless JPEG turns (TurboJPEG transforms)
    libturbojpeg0-dev
    # tests and benchmarks; clang's libFuzzer and sanitizer runtimes for `make fuzz`
    libgtest-dev libbenchmark-dev clang libclang-rt-14-dev
    # the static checks of `make tidy`
    clang-tidy-14
    # independent references the tests and benchmarks compare against
    libvips-tools imagemagick exiv2 libjpeg-turbo-progs
    # an independent metadata reader and writer: captions written into test photos, and
    # the read-back of exported photos (EXIF, XMP and IPTC, profiles, JPEG coding)
    libimage-exiftool-perl
    # colour: lcms2 makes the compact sRGB profile and measures colour in the tests; Adobe RGB
    # and other working-space profiles for the test photos
    liblcms2-dev colord-data
    # Flickr clients written elsewhere, to hold the loopback peer to the real signing:
    # python3-flickrapi, and Node for the official JavaScript SDK (which npm installs into
    # the build tree from the lock file when its test first runs)
    python3 python3-flickrapi nodejs npm
    # a real keyring for the secret-store tests, in a private session bus of their own
    gnome-keyring dbus-daemon
    # a real display for trying the program headless
    xvfb xauth time
    # the common Linux font sets; the layout tests run once with each of them alone
    fonts-dejavu-core fonts-liberation2 fonts-urw-base35 fonts-noto-core
    # checks of the desktop entry and the AppStream metadata, and the .deb packager; lintian
    # for the .deb, man (with groff) for the manual pages
    desktop-file-utils appstream dpkg-dev lintian man-db groff-base
)

missing=()
for p in "${PACKAGES[@]}"; do
    # A nodejs package of another origin may bring npm with it (and conflict with Debian's).
    if [[ "$p" == npm ]] && command -v npm >/dev/null 2>&1; then
        continue
    fi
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
