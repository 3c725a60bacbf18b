#!/usr/bin/env bash
# Runs inside dbus-run-session: starts a throw-away keyring for the Secret Service, then CTest.
set -euo pipefail

keyring_home=$(mktemp -d "${TMPDIR:-/tmp}/lirn-keyring.XXXXXX")
cleanup() {
  # The daemon leaves with the session bus; stop it early when it told us its pid.
  if [ -n "${GNOME_KEYRING_PID:-}" ]; then kill "$GNOME_KEYRING_PID" 2>/dev/null || true; fi
  rm -rf "$keyring_home"
}
trap cleanup EXIT
mkdir -p "$keyring_home/data" "$keyring_home/runtime"
chmod 700 "$keyring_home/runtime"

# The daemon keeps its keyring under its own XDG folders, never the real user's.
eval "$(printf 'lirn-test' | HOME="$keyring_home" XDG_DATA_HOME="$keyring_home/data" \
  XDG_RUNTIME_DIR="$keyring_home/runtime" gnome-keyring-daemon --unlock --components=secrets)"
export GNOME_KEYRING_CONTROL

status=0
ctest --test-dir "$LIRN_BUILD_DIR" --output-on-failure --parallel "${LIRN_JOBS:-$(nproc)}" "$@" || status=$?
exit $status
