#!/usr/bin/env bash
# bench/side_by_side.sh [BUILD_DIR]: the program against the floors it cannot
# pass, measured side by side in one run on one file. A full-mode layer is
# one serial chain of digests, one digest of (password + 32 characters) per
# 32 bytes of body, so its floor is single-stream MD5: 1 GiB of body needs
# 1 GiB / 32 digests of one 64-byte block each (a password of up to 23 bytes;
# from 24 bytes on a digest takes two blocks, so such a password's own floor
# is twice as long, and the ratio it can reach is about half). A partial-mode
# layer reads and writes the whole file whatever the mode, so its floor is
# one cp of the file.
#
# Prints the floor (openssl speed); the keystream in memory for an 8-, a 40-
# and a 100-byte password as a ratio to it; then, on one random file of
# ZV_SIDE_MIB MiB (default 1024, 1 GiB) in TMPDIR (default /tmp): cp of the
# file, cp followed by a flush of the copy to disk (which every operation of
# the program does before it replaces the file), and zandrovelkis-cli
# encrypt/decrypt in full mode (as a ratio to the floor's time) and in
# partial mode (as a ratio to cp and to cp + flush), with each command's
# peak resident set (/usr/bin/time -v). Every figure is the best of
# ZV_SIDE_RUNS runs (default 3). Figures only; nothing here passes or fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/bench}
runs=${ZV_SIDE_RUNS:-3}
mib=${ZV_SIDE_MIB:-1024}

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DZV_BUILD_BENCH=ON -DZV_BUILD_GUI=OFF \
  -DZV_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target zv_bench_keystream_rate zandrovelkis-cli >/dev/null
cli=$build/cli/zandrovelkis-cli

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

# The work file: random, so neither the disk nor the cache sees runs of
# zeros; flushed before anything is timed.
work_dir=
work=
make_work_file() {
  work_dir=$(mktemp -d "${TMPDIR:-/tmp}/zv-side.XXXXXX")
  trap 'rm -rf "$work_dir"' EXIT
  work=$work_dir/work.bin
  head -c $((mib << 20)) /dev/urandom >"$work"
  sync "$work"
  echo "work file: $mib MiB of random bytes in $work_dir ($(df -T "$work_dir" | awk 'NR == 2 { print $2 }'))"
}

# Runs a command under /usr/bin/time; sets run_s (wall seconds), run_cpu
# (user + system seconds, all threads) and run_kib (peak resident set).
run_s= run_cpu= run_kib=
timed() {
  local out=$work_dir/time.txt
  /usr/bin/time -v -o "$out" "$@" >/dev/null
  run_s=$(awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, t, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + t[i]; print s }' "$out")
  run_cpu=$(awk -F': ' '/(User|System) time \(seconds\)/ { s += $2 } END { print s }' "$out")
  run_kib=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$out")
}

min_of() { awk -v a="$1" -v b="$2" 'BEGIN { print (a == "" || b < a ? b : a) }'; }

# cp of the work file, and cp with the copy flushed to disk: the floors of
# partial mode. Sets cp_s and cp_sync_s.
cp_s= cp_sync_s=
cp_of_file() {
  local i t0 t1 t2
  for ((i = 1; i <= runs; i++)); do
    t0=$(date +%s.%N)
    cp "$work" "$work_dir/copy.bin"
    t1=$(date +%s.%N)
    sync "$work_dir/copy.bin"
    t2=$(date +%s.%N)
    rm -f "$work_dir/copy.bin"
    cp_s=$(min_of "$cp_s" "$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }')")
    cp_sync_s=$(min_of "$cp_sync_s" "$(awk -v a="$t0" -v b="$t2" 'BEGIN { printf "%.3f", b - a }')")
  done
  printf 'cp of the file: %.2f s; cp and a flush of the copy to disk: %.2f s (best of %d)\n' \
    "$cp_s" "$cp_sync_s" "$runs"
}

# zandrovelkis-cli encrypt then decrypt on the work file in one mode (full
# or partial), each the best of $runs, with an 8-byte password; the file is
# checked to come back as it was.
command_line() {
  local mode=$1 opt=() enc= dec= enc_cpu= dec_cpu= kib=0 i sum
  [ "$mode" = full ] && opt=(--full)
  sum=$(md5sum <"$work")
  printf 'benchpw8\n' >"$work_dir/password"
  for ((i = 1; i <= runs; i++)); do
    timed "$cli" encrypt "${opt[@]}" "$work" <"$work_dir/password"
    enc=$(min_of "$enc" "$run_s") enc_cpu=$(min_of "$enc_cpu" "$run_cpu")
    kib=$((run_kib > kib ? run_kib : kib))
    timed "$cli" decrypt "${opt[@]}" "$work" <"$work_dir/password"
    dec=$(min_of "$dec" "$run_s") dec_cpu=$(min_of "$dec_cpu" "$run_cpu")
    kib=$((run_kib > kib ? run_kib : kib))
  done
  [ "$(md5sum <"$work")" = "$sum" ] || echo "  the file did not come back as it was!"
  if [ "$mode" = full ]; then
    awk -v e="$enc" -v d="$dec" -v f="$floor_s" -v k="$kib" 'BEGIN {
      printf "zandrovelkis-cli, full mode: encrypt %.2f s = %.2fx the floor'"'"'s time, decrypt %.2f s = %.2fx; peak resident set %.1f MiB\n",
        e, e / f, d, d / f, k / 1024 }'
  else
    awk -v e="$enc" -v d="$dec" -v c="$cp_s" -v cs="$cp_sync_s" -v k="$kib" 'BEGIN {
      printf "zandrovelkis-cli, partial mode: encrypt %.2f s = %.2fx cp (%.2fx cp + flush), decrypt %.2f s = %.2fx cp (%.2fx cp + flush); peak resident set %.1f MiB\n",
        e, e / c, e / cs, d, d / c, d / cs, k / 1024 }'
  fi
  printf '  CPU time of the process (user + system, all threads): encrypt %.2f s, decrypt %.2f s\n' \
    "$enc_cpu" "$dec_cpu"
}

echo "== machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), load $(cut -d' ' -f1-3 /proc/loadavg) =="
if ! md5_floor; then
  exit 0
fi
keystream_in_memory
if [ ! -x /usr/bin/time ]; then
  echo "the whole program: /usr/bin/time is not installed (Debian package time); not measured"
  exit 0
fi
make_work_file
cp_of_file
command_line full
command_line partial
echo "== load at the end: $(cut -d' ' -f1-3 /proc/loadavg) =="
