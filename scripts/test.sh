#!/usr/bin/env bash
# Installs what is needed, builds everything once (program, tests, benches)
# with AddressSanitizer (leaks included) and UndefinedBehaviorSanitizer,
# starts a loopback Firebird server for the tests that need one, runs every
# test program under the sanitizers and stops the server. A failing test or
# any sanitizer finding fails the run.
#
# The build lives in build-asan/, apart from build/ (scripts/build.sh and
# the demo). Light optimisation, line tables only and a unity build (each
# library and test program compiled in a few large units) keep the one
# build within a few minutes on two processors. QUORVANE_JOBS sets how
# many compilers run at once (default: one per processor).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/jobs.sh
scripts/deps.sh
BUILD_DIR=build-asan
cmake -G Ninja -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-Og -g1 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-Og -g1 -DNDEBUG" \
    -DQUORVANE_ASAN=ON -DQUORVANE_UBSAN=ON -DQUORVANE_BENCH=ON -DQUORVANE_TESTS_PER_PROGRAM=ON -DQUORVANE_UNITY=ON >/dev/null
cmake --build "$BUILD_DIR" -j"$QUORVANE_JOBS"

server_dir=$(mktemp -d /tmp/quorvane-fbserver.XXXXXX)
trap 'scripts/fbserver.sh stop "$server_dir" || true; rm -rf "$server_dir"' EXIT
scripts/fbserver.sh start "$server_dir"
# shellcheck disable=SC1091
source "$server_dir/env"

# Leaks: the suppressions name third-party libraries' own allocations
# (tests/sanitizers/lsan.supp); they need the stacks unwound through those
# libraries, which have no frame pointers, and ten frames reach them.
# The leak checker does not follow the dynamic TLS of libraries loaded at run
# time (the Firebird engine is a plugin): on a busy machine its scan of a
# thread's stale TLS table faults ("Tracer caught signal 11"). TLS blocks are
# still found through the heap, so no leak goes unseen.
export ASAN_OPTIONS=intercept_tls_get_addr=0:fast_unwind_on_malloc=0:malloc_context_size=10
export LSAN_OPTIONS="suppressions=$PWD/tests/sanitizers/lsan.supp"
export UBSAN_OPTIONS=print_stacktrace=1
# Each test program is one ctest test; they wait on the disk as much as on
# the processor, so twice as many run as compilers did (QUORVANE_JOBS).
ctest --test-dir "$BUILD_DIR" --output-on-failure -j"$(( QUORVANE_JOBS * 2 ))"
