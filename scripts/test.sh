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
# The HTTP transport, the document-flow client and the file manager's
# file-server client once more under AddressSanitizer.
cmake -G Ninja -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVANE_ASAN=ON -DQUORVANE_BENCH=OFF >/dev/null
cmake --build build-asan -j"$(nproc)" --target test_net test_quillbox test_fileserver
ctest --test-dir build-asan --output-on-failure -j"$(nproc)" -R '^(Net|Quillbox|FileServer)'
