#!/usr/bin/env bash
# Runs a test program against a Secret Service of its own: a private D-Bus session and
# an unlocked GNOME keyring kept in a throwaway home folder, so a user's real keyring is
# never touched. Usage: with_secret_service.sh program [args...]
set -euo pipefail

for tool in dbus-run-session gnome-keyring-daemon; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "$tool is missing (Debian packages dbus and gnome-keyring; see scripts/install-deps)" >&2
    # On CI the packages are installed, so a missing one is a failure there.
    if [ "${CI:-}" = true ]; then exit 1; fi
    exit 77
  fi
done

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME="$home"
export XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share"
export XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home/run"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
mkdir -m 700 "$XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM=offscreen
# Tells the test that the keyring it reaches is this throwaway one.
export CONSULTA_TEST_PRIVATE_KEYRING="$home"

dbus-run-session -- bash -c '
  set -euo pipefail
  # The keyring password comes on standard input; it only guards this throwaway keyring.
  printf "%s" "throwaway-keyring" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  exec "$@"
' _ "$@"
