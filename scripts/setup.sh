#!/usr/bin/env bash
# Installs the Debian packages the project builds and tests with, only those
# that are missing, running 'apt-get update' once when something is.
set -euo pipefail

packages=(
  cmake ninja-build ccache g++ pkg-config tzdata
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev libgl-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -q
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
