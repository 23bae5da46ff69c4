#!/usr/bin/env bash
# Installs what is needed, builds, starts a loopback Firebird server for the
# tests that need one, runs every test and stops the server.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh
server_dir=$(mktemp -d /tmp/quorvane-fbserver.XXXXXX)
trap 'scripts/fbserver.sh stop "$server_dir" || true; rm -rf "$server_dir"' EXIT
scripts/fbserver.sh start "$server_dir"
# shellcheck disable=SC1091
source "$server_dir/env"
ctest --test-dir build --output-on-failure -j"$(nproc)"
# The database layer, the dataset engine, the HTTP transport and the
# document-flow client and the file manager's file-server client once more under AddressSanitizer (leaks included) and
# UndefinedBehaviorSanitizer; any finding fails the run. Only their test
# programs are built, with light optimisation and line tables only (about
# a third of the compile time of -O2 -g). Leaks inside the Firebird client
# library are ignored by tests/sanitizers/lsan.supp; a leak of ours fails.
cmake -G Ninja -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-Og -g1 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-Og -g1 -DNDEBUG" \
    -DQUORVANE_ASAN=ON -DQUORVANE_UBSAN=ON -DQUORVANE_BENCH=OFF >/dev/null
cmake --build build-asan -j"$(nproc)" --target test_db test_data test_net test_quillbox test_fileserver
# The leak checker does not follow the dynamic TLS of libraries loaded at run
# time (the Firebird engine is a plugin): on a busy machine its scan of a
# thread's stale TLS table faults ("Tracer caught signal 11"). TLS blocks are
# still found through the heap, so no leak goes unseen.
ASAN_OPTIONS=intercept_tls_get_addr=0 \
LSAN_OPTIONS="suppressions=$PWD/tests/sanitizers/lsan.supp" UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build-asan --output-on-failure -j"$(nproc)" -E '_NOT_BUILT$'
