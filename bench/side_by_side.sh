#!/usr/bin/env bash
# bench/side_by_side.sh [BUILD_DIR]: the keystream against the speed of MD5
# itself, measured side by side in one run. A full-mode layer is one serial
# chain of digests, one digest of (password + 32 characters) per 32 bytes of
# body, so its floor is single-stream MD5: 1 GiB of body needs 1 GiB / 32
# digests of one 64-byte block each (a password of up to 23 bytes; from 24
# bytes on a digest takes two blocks, so such a password's own floor is twice
# as long, and the ratio it can reach is about half).
#
# Prints the floor (openssl speed), then the keystream in memory for an 8-, a
# 40- and a 100-byte password as a ratio to it. Every figure is the best of
# ZV_SIDE_RUNS runs (default 3). ZV_SIDE_MIB sets the keystream's length
# (default 1024, 1 GiB). Figures only; nothing here passes or fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/bench}
runs=${ZV_SIDE_RUNS:-3}
mib=${ZV_SIDE_MIB:-1024}

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DZV_BUILD_BENCH=ON -DZV_BUILD_GUI=OFF \
  -DZV_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target zv_bench_keystream_rate >/dev/null

# The seconds of the floor for $mib MiB of body, set by md5_floor.
floor_s=

# MD5's single-stream speed as openssl measures it (its divisor is the CPU
# time it used), the best of $runs, and the floor it gives.
md5_floor() {
  if ! command -v openssl >/dev/null; then
    echo "MD5 floor: openssl is not installed (Debian package openssl); no floor, no ratios"
    return 1
  fi
  local best=0 rate i
  for ((i = 1; i <= runs; i++)); do
    # Its last line: "md5   722000.00k", in 1000s of bytes per second.
    rate=$(openssl speed -evp md5 -bytes 8192 2>/dev/null | awk '$1 == "md5" { sub(/k$/, "", $2); print $2 * 1000 }')
    [ -n "$rate" ] || { echo "MD5 floor: openssl speed gave no figure"; return 1; }
    best=$(awk -v a="$best" -v b="$rate" 'BEGIN { print (b > a ? b : a) }')
  done
  floor_s=$(awk -v r="$best" -v m="$mib" 'BEGIN { printf "%.3f", m * 1048576 / 32 * 64 / r }')
  awk -v r="$best" -v m="$mib" -v s="$floor_s" -v n="$runs" 'BEGIN {
    printf "MD5 floor: openssl speed -evp md5 -bytes 8192: %.1f MB/s (best of %d)\n", r / 1e6, n
    printf "  %d MiB of body = %d digests of one 64-byte block = %.0f MB of MD5 input: %.2f s\n",
      m, m * 1048576 / 32, m * 1048576 / 32 * 64 / 1e6, s }'
}

# The keystream alone, on memory: CKeystream::Apply over a 1 MiB buffer until
# $mib MiB are done, the least CPU time of $runs runs, as a speed relative
# to the floor (1.00x: as fast as the chain can be).
keystream_in_memory() {
  local pw line cpu best wall best_wall i
  echo "keystream in memory, $mib MiB (CPU time, as openssl counts; wall time beside it):"
  for pw in 8 40 100; do
    best='' best_wall=''
    for ((i = 1; i <= runs; i++)); do
      line=$("$build/bench/zv_bench_keystream_rate" "$pw" "$mib")
      cpu=$(sed -n 's/.*cpu_s=\([0-9.]*\).*/\1/p' <<<"$line")
      wall=$(sed -n 's/.*wall_s=\([0-9.]*\).*/\1/p' <<<"$line")
      if [ -z "$best" ] || awk -v a="$cpu" -v b="$best" 'BEGIN { exit !(a < b) }'; then
        best=$cpu best_wall=$wall
      fi
    done
    awk -v p="$pw" -v c="$best" -v w="$best_wall" -v f="$floor_s" -v m="$mib" 'BEGIN {
      blocks = p % 64 + 32 <= 55 ? 1 : 2 # the whole blocks of the password are done once
      printf "  %3d-byte password (%d block%s per digest): %6.2f s (wall %6.2f s), %6.1f MB/s of keystream = %.2fx the floor\n",
        p, blocks, (blocks > 1 ? "s" : " "), c, w, m * 1048576 / c / 1e6, f / c }'
  done
}

# One cp of the work file: the floor of partial mode, which reads and
# writes the whole file whatever the mode. To be measured with the one-pass
# transform, on the same file as the command line below.
cp_of_file() {
  echo "cp of the file: not measured yet (comes with the one-pass transform)"
}

# zandrovelkis-cli encrypt and decrypt on the work file in one mode (0
# partial, 1 full): full mode as a ratio to the floor's time, partial mode as
# a ratio to cp. To be measured with the one-pass transform.
command_line() {
  local mode_name
  mode_name=$([ "$1" = 1 ] && echo full || echo partial)
  echo "zandrovelkis-cli, $mode_name mode: not measured yet (comes with the one-pass transform)"
}

echo "== machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), load $(cut -d' ' -f1-3 /proc/loadavg) =="
if ! md5_floor; then
  exit 0
fi
keystream_in_memory
cp_of_file
command_line 1
command_line 0
echo "== load at the end: $(cut -d' ' -f1-3 /proc/loadavg) =="
