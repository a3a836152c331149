#!/usr/bin/env bash
# bench/run.sh [BUILD_DIR]: builds the benchmarks in Release and prints their
# figures: the core benchmarks, the peak memory of one full-mode AddLayer on a
# 256 MiB file and, when the command-line front is built, whole-program rounds
# on a 64 MiB file. Figures only; nothing here passes or fails.
# Extra arguments for the core benchmarks go in ZV_BENCH_ARGS, e.g.
#   ZV_BENCH_ARGS=--benchmark_filter=Md5 bench/run.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/bench}
runs=${ZV_BENCH_CLI_RUNS:-3}

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DZV_BUILD_BENCH=ON -DZV_BUILD_GUI=OFF \
  -DZV_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null

echo "== machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), load $(cut -d' ' -f1-3 /proc/loadavg) =="
echo "== core benchmarks =="
# shellcheck disable=SC2086
"$build/bench/zv_bench_core" ${ZV_BENCH_ARGS:-}

echo
echo "== peak memory (the same for any size: the transform and the copies stream) =="
"$build/bench/zv_bench_peak_memory" 16
"$build/bench/zv_bench_peak_memory" 256

cli=$build/cli/zandrovelkis-cli
if [ ! -x "$cli" ]; then
  echo
  echo "== whole program: skipped, $cli is not built =="
  exit 0
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/zv-bench-cli.XXXXXX")
trap 'rm -rf "$work"' EXIT
printf 'benchmark-password\n' >"$work/password"
# Random content, so neither the disk nor the cache sees runs of zeros.
head -c $((64 << 20)) /dev/urandom >"$work/64.bin"
sum_before=$(md5sum <"$work/64.bin")

now() { date +%s%N; }
# One command on the file, password from stdin; its wall time in ms on stdout.
timed() {
  local t0 t1
  t0=$(now)
  if ! "$cli" "$@" "$work/64.bin" <"$work/password" >/dev/null; then
    echo "zandrovelkis-cli $* failed" >&2
    return 1
  fi
  t1=$(now)
  echo $(((t1 - t0) / 1000000))
}

echo
echo "== whole program: zandrovelkis-cli on a 64 MiB file, full mode, password from stdin, $runs runs =="
add_total=0 remove_total=0
for ((i = 1; i <= runs; i++)); do
  add_ms=$(timed encrypt --full) || exit 0
  remove_ms=$(timed decrypt --full) || exit 0
  printf '  run %d: encrypt %5d ms   decrypt %5d ms\n' "$i" "$add_ms" "$remove_ms"
  add_total=$((add_total + add_ms))
  remove_total=$((remove_total + remove_ms))
done
if [ "$(md5sum <"$work/64.bin")" != "$sum_before" ]; then
  echo "  the rounds did not give the file back; figures not reported" >&2
  exit 0
fi
printf '  mean:  encrypt %5d ms   decrypt %5d ms   (%d MiB/s per operation)\n' \
  $((add_total / runs)) $((remove_total / runs)) \
  $((64 * 2 * runs * 1000 / (add_total + remove_total)))

echo
echo "== whole program: peak memory of zandrovelkis-cli encrypt --full on a 256 MiB file =="
head -c $((256 << 20)) /dev/urandom >"$work/256.bin"
"$build/bench/zv_bench_peak_memory" --exec "$cli" encrypt --full "$work/256.bin" \
  <"$work/password" >"$work/peak.out" || true
grep 'peak resident set' "$work/peak.out" | sed 's/^/  /'
