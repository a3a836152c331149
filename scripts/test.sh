#!/usr/bin/env bash
# Builds and runs every test: a normal build (unit, command line, window and
# end-to-end tests), then an address + undefined-behaviour sanitizer build.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${ZV_BUILD_ROOT:-$root/build}

"$root/scripts/build.sh" "$out/release"
"$root/scripts/build.sh" "$out/sanitize" -DSANITIZE=ON -DCMAKE_BUILD_TYPE=Debug

export QT_QPA_PLATFORM=offscreen
echo "== tests (release build) =="
"$root/scripts/with-xvfb.sh" ctest --test-dir "$out/release" --output-on-failure -j2
echo "== tests (sanitizer build) =="
ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
  "$root/scripts/with-xvfb.sh" ctest --test-dir "$out/sanitize" --output-on-failure -j2 -LE e2e
