#!/usr/bin/env bash
# Configures and builds into build/ (BUILD_DIR overrides).
#
#   scripts/build.sh [cmake options...] [--target TARGET...]
#
# Without --target everything is built (program, tests, benchmarks).
# QUORVANE_JOBS sets how many compilers run at once (default: one per
# processor); a small machine short of memory builds with fewer.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/jobs.sh
BUILD_DIR=${BUILD_DIR:-build}
options=()
targets=()
while [ $# -gt 0 ]; do
  if [ "$1" = "--target" ]; then
    shift
    targets=("$@")
    break
  fi
  options+=("$1")
  shift
done
cmake -G Ninja -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${options[@]}" >/dev/null
if [ ${#targets[@]} -gt 0 ]; then
  cmake --build "$BUILD_DIR" -j"$QUORVANE_JOBS" --target "${targets[@]}"
else
  cmake --build "$BUILD_DIR" -j"$QUORVANE_JOBS"
fi
