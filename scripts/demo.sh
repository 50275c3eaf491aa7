#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The main job on a built-in sample: tagjoin-a builds an image from the committed
# fixtures (a SquashFS made by mksquashfs and an LZMA kernel blob), tagsplit-a reports
# on it and splits it into a scratch folder, and the pieces are listed.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh build
cmake -S . -B build-demo -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DTAGTOOLS_BENCH=OFF > /dev/null
cmake --build build-demo -j "$(nproc)" > /dev/null
bin=$PWD/build-demo

out=$(mktemp -d "${TMPDIR:-/tmp}/tagtools-demo-XXXXXX")
cp tests/fixtures/rootfs-xz.sqfs "$out/HG556-DEMO-ROOTFS"
cp tests/fixtures/kernel.bin "$out/HG556-DEMO-KERNEL"
cd "$out"
echo "== tagjoin-a HG556-DEMO   (in $out)"
"$bin/tagjoin-a" HG556-DEMO
mkdir pieces && cd pieces
echo
echo "== tagsplit-a ../HG556-DEMO-MAIN   (in $out/pieces)"
"$bin/tagsplit-a" ../HG556-DEMO-MAIN
echo
echo "== the pieces"
ls -l
{ cat ../HG556-DEMO-ROOTFS; head -c 255 /dev/zero; } | head -c "$(stat -c %s HG556-6-DEMO-ROOTFS)" |
  cmp - HG556-6-DEMO-ROOTFS &&
  cmp ../HG556-DEMO-KERNEL HG556-6-DEMO-KERNEL &&
  echo "The root file system (padded with zeros to 256 bytes) and the kernel came back unchanged."
