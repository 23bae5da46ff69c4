#!/usr/bin/env bash
# Installs every Debian 12 package that building, running and testing need.
# Only the install needs root: with every package in place it changes
# nothing, and an ordinary user may run it (the demo and test commands do).
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config
  qt6-base-dev qt6-base-private-dev qt6-pdf-dev qt6-translations-l10n
  firebird3.0-server firebird3.0-utils firebird-dev libfbclient2
  libcurl4-openssl-dev libssl-dev nlohmann-json3-dev libgs-dev ghostscript
  libgtest-dev libgmock-dev poppler-utils qpdf python3 curl fonts-dejavu-core strace
)
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ -n "$SUDO" ] && ! command -v sudo >/dev/null 2>&1; then
    echo "deps: missing packages: ${missing[*]}" >&2
    echo "deps: run 'bash scripts/deps.sh' as root to install them, then run this command again" >&2
    exit 1
  fi
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
