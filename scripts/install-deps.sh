#!/usr/bin/env bash
# Installs the Debian packages a task needs, when any of them is missing. Needs root
# (or sudo) only when something is missing.
# Usage: scripts/install-deps.sh [build|test|bench]   (default: test)
set -euo pipefail

case "${1:-test}" in
  build) packages=(cmake make g++) ;;
  test)  packages=(cmake make g++ clang libclang-rt-14-dev libgtest-dev libgmock-dev
                   squashfs-tools xz-utils groff-base man-db dpkg-dev) ;;
  bench) packages=(cmake make g++ libbenchmark-dev hyperfine time) ;;
  *) echo "usage: $0 [build|test|bench]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
