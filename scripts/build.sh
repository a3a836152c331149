#!/usr/bin/env bash
# scripts/build.sh BUILD_DIR [cmake options...]: configures and builds, in
# the Release configuration a user gets from a plain cmake build.
set -euo pipefail
dir=$1; shift
cmake -S "$(dirname "$0")/.." -B "$dir" -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
cmake --build "$dir" -j"$(nproc)"
