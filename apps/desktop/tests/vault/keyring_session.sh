#!/bin/sh
# Runs a test binary against a private Secret Service: its own D-Bus session bus, a fresh HOME and a
# gnome-keyring-daemon unlocked with a throw-away password. With --no-service the binary gets a bus
# address that nothing listens on.
set -eu
mode=keyring
if [ "$1" = "--no-service" ]; then
  mode=none
  shift
fi
dir=$(mktemp -d "${TMPDIR:-/tmp}/corvanta-keyring-XXXXXX")
trap 'rm -rf "$dir"' EXIT INT TERM
mkdir -m 700 "$dir/run"
export HOME="$dir" XDG_RUNTIME_DIR="$dir/run" XDG_DATA_HOME="$dir/data" XDG_CONFIG_HOME="$dir/config" \
  XDG_CACHE_HOME="$dir/cache"
if [ "$mode" = none ]; then
  DBUS_SESSION_BUS_ADDRESS="unix:path=$dir/no-bus" "$@"
  exit $?
fi
timeout 120 dbus-run-session -- sh -c '
  printf test | gnome-keyring-daemon --unlock --components=secrets --daemonize >/dev/null
  exec "$@"' sh "$@"
