#!/usr/bin/env bash
# Builds and runs every test: a Release build (unit, command line, window and
# end-to-end tests, then the Debian package made from it and checked), then an
# address + undefined-behaviour sanitizer build. Warnings are errors here only.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${ZV_BUILD_ROOT:-$root/build}

"$root/scripts/build.sh" "$out/release" -DZV_WERROR=ON
"$root/scripts/build.sh" "$out/sanitize" -DZV_WERROR=ON -DSANITIZE=ON -DCMAKE_BUILD_TYPE=Debug

export QT_QPA_PLATFORM=offscreen
echo "== tests (release build) =="
"$root/scripts/with-xvfb.sh" ctest --test-dir "$out/release" --output-on-failure -j2
echo "== package (release build) =="
bash "$root/tests/package/check_package.sh" "$out/release"
echo "== tests (sanitizer build) =="
ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
  "$root/scripts/with-xvfb.sh" ctest --test-dir "$out/sanitize" --output-on-failure -j2 -LE e2e
