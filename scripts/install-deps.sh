#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Installs the Debian packages a task needs, when any of them is missing, saying so in
# one line. Run as root (sudo is used only when it is there and needed); waits for
# another apt or dpkg that holds the lock instead of giving up.
# Usage: scripts/install-deps.sh [build|test|cross|windows|fuzz|fixtures|bench|package]   (default: test)
set -euo pipefail

case "${1:-test}" in
  build)   packages=(cmake make g++ pkg-config liblzma-dev libsquashfs-dev zlib1g-dev) ;;
  test)    packages=(cmake make g++ pkg-config liblzma-dev libsquashfs-dev zlib1g-dev clang clang-format libclang-rt-14-dev libgtest-dev libgmock-dev
                     squashfs-tools xz-utils groff-base man-db dpkg-dev git bash-completion
                     xfsprogs bindfs acl util-linux python3-jsonschema locales libc-l10n strace fakeroot jq) ;;
  cross)   packages=(cmake make g++-i686-linux-gnu g++-aarch64-linux-gnu g++-mips-linux-gnu qemu-user
                     googletest squashfs-tools xz-utils) ;;
  windows) packages=(cmake make g++-mingw-w64-x86-64 wine64 groff-base zip unzip) ;;
  fuzz)    packages=(cmake make clang libclang-rt-14-dev pkg-config liblzma-dev libsquashfs-dev zlib1g-dev) ;;
  fixtures) packages=(squashfs-tools xz-utils) ;;
  bench)   packages=(cmake make g++ pkg-config liblzma-dev libsquashfs-dev zlib1g-dev dpkg-dev libbenchmark-dev hyperfine time
                     python3 squashfs-tools xz-utils) ;;
  package) packages=(cmake make g++ pkg-config liblzma-dev libsquashfs-dev zlib1g-dev dpkg-dev debhelper lintian fakeroot) ;;
  *) echo "usage: $0 [build|test|cross|windows|fuzz|fixtures|bench|package]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

# One line for the whole installation; apt's and dpkg's own lines go to a log, shown
# (its end) only when they fail.
log=$(mktemp "${TMPDIR:-/tmp}/install-deps-XXXXXX.log")
echo "Installing ${#missing[@]} Debian packages and what they need: ${missing[*]}"
as_root=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo > /dev/null || { echo "missing packages and not root: ${missing[*]}" >&2; exit 1; }
  as_root=(sudo)
fi
apt=("${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 -q)
if ! { "${apt[@]}" update -qq && "${apt[@]}" install -y -qq "${missing[@]}"; } > "$log" 2>&1; then
  tail -n 20 "$log" >&2
  echo "apt-get failed; its whole output is in $log" >&2
  exit 1
fi
rm -f "$log"
