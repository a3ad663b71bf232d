#!/usr/bin/env bash
# Runs the keyring tests of a test program against a keyring of their own: a private D-Bus
# session with a GNOME Keyring daemon in it, unlocked with a throwaway password, and a
# temporary home, so that no real keyring is touched. Exits 77 (skipped, with a line saying
# why) when such a keyring cannot be set up here.
#   run-with-keyring.sh TEST_PROGRAM [GTEST_FILTER]
set -euo pipefail

program=$1
filter=${2:-SecretStoreTest.*}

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
    unset DBUS_SESSION_BUS_ADDRESS GNOME_KEYRING_CONTROL
    status=0
    BRONTAIL_KEYRING_SESSION=1 dbus-run-session -- bash "$0" "$program" "$filter" </dev/null ||
        status=$?
    exit "$status"
fi

# Inside the private session bus.
printf '%s' "throwaway-test-password" |
    gnome-keyring-daemon --foreground --unlock --components=secrets >"$XDG_RUNTIME_DIR/keyring.log" 2>&1 &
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

BRONTAIL_TEST_KEYRING=1 "$program" --gtest_filter="$filter"
