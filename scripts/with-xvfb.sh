#!/usr/bin/env bash
# Runs a command with a private Xvfb server on a free display, for the tests
# that drive the real window; the server stops with the command.
set -euo pipefail
for n in $(seq 91 140); do
  [ -e "/tmp/.X$n-lock" ] || { disp=":$n"; break; }
done
# -noreset: the server would otherwise reset when its last client leaves, and
# refuse the next test's program while it does.
Xvfb "$disp" -screen 0 1280x800x24 -nolisten tcp -noreset >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill $xvfb_pid 2>/dev/null || true' EXIT
for _ in $(seq 50); do
  xdpyinfo -display "$disp" >/dev/null 2>&1 && break
  sleep 0.1
done
ZV_E2E_DISPLAY=$disp "$@"
