#!/usr/bin/env bash
# Installs what is needed, builds the program and the demo maker (not the
# tests and benchmarks: scripts/test.sh builds everything), creates the demo
# installation in demo/ (embedded Firebird, no server) and starts the program
# on it. QUORVANE_JOBS sets how many compilers run at once (see build.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh --target quorvane quorvane-demo
# The demo maker opens its databases in-process too: an ordinary user may
# not write the package's lock folder.
export FIREBIRD_LOCK=${FIREBIRD_LOCK:-$PWD/demo/lock}
mkdir -p "$FIREBIRD_LOCK"
build/src/quorvane-demo demo
QUORVANE_HOME=$PWD/demo exec build/src/quorvane "$@"
