#!/usr/bin/env bash
# Runs the keyring tests of a test program against a keyring of their own: a private D-Bus
# session with a GNOME Keyring daemon in it and a temporary home, so that no real keyring is
# touched. Exits 77 (skipped, with a line saying why) when such a keyring cannot be set up.
#   run-with-keyring.sh TEST_PROGRAM [unlocked|refusing]
# unlocked: a login keyring made and unlocked with a throwaway password (SecretStoreTest.*).
# refusing: a daemon with no keyring and no display to ask the user on, so it answers but
# refuses to keep anything, as on a headless session (SecretRefusalTest.*).
set -euo pipefail

program=$1
mode=${2:-unlocked}
case "$mode" in
    unlocked) filter='SecretStoreTest.*' ;;
    refusing) filter='SecretRefusalTest.*' ;;
    *) echo "run-with-keyring.sh: unknown mode $mode" >&2; exit 2 ;;
esac

skip() {
    echo "SKIPPED: the keyring tests need $1" >&2
    exit 77
}

if [[ -z "${BRONTAIL_KEYRING_SESSION:-}" ]]; then
    for tool in dbus-run-session dbus-send gnome-keyring-daemon; do
        command -v "$tool" >/dev/null || skip "$tool (scripts/install-deps.sh installs it)"
    done
    root=$(mktemp -d)
    trap 'rm -rf "$root"' EXIT
    mkdir -p "$root/home" "$root/data" "$root/config" "$root/cache" "$root/run"
    chmod 700 "$root/run"
    export HOME=$root/home XDG_DATA_HOME=$root/data XDG_CONFIG_HOME=$root/config
    export XDG_CACHE_HOME=$root/cache XDG_RUNTIME_DIR=$root/run
    # No display: nothing may put a dialog in front of the person running the tests.
    unset DBUS_SESSION_BUS_ADDRESS GNOME_KEYRING_CONTROL DISPLAY WAYLAND_DISPLAY
    status=0
    BRONTAIL_KEYRING_SESSION=1 dbus-run-session -- bash "$0" "$program" "$mode" </dev/null ||
        status=$?
    exit "$status"
fi

# Inside the private session bus.
if [[ "$mode" == unlocked ]]; then
    printf '%s' "throwaway-test-password" |
        gnome-keyring-daemon --foreground --unlock --components=secrets \
            >"$XDG_RUNTIME_DIR/keyring.log" 2>&1 &
else
    gnome-keyring-daemon --foreground --components=secrets </dev/null \
        >"$XDG_RUNTIME_DIR/keyring.log" 2>&1 &
fi
daemon=$!
trap 'kill "$daemon" 2>/dev/null || true; wait "$daemon" 2>/dev/null || true' EXIT

owned() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null |
        grep -q 'boolean true'
}
for _ in $(seq 100); do
    owned && break
    kill -0 "$daemon" 2>/dev/null || break
    sleep 0.1
done
if ! owned; then
    cat "$XDG_RUNTIME_DIR/keyring.log" >&2 || true
    skip "a GNOME Keyring daemon, and it did not start in a private session"
fi

BRONTAIL_TEST_KEYRING=$mode "$program" --gtest_filter="$filter"
