#!/usr/bin/env bash
# Builds and opens the window, with an optional file to select (as a drop on
# the icon would). Without a display, says how to get one.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/build.sh" "$root/build/release" >&2
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display here. Run it in a virtual one:  xvfb-run -a $root/build/release/app/zandrovelkis [FILE]" >&2
  echo "or use the command line:  $root/build/release/cli/zandrovelkis-cli --help" >&2
  exit 1
fi
exec "$root/build/release/app/zandrovelkis" "$@"
