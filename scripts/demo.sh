#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The main job on a built-in sample: tagjoin-a builds an image from the committed
# fixtures (a SquashFS made by mksquashfs and an LZMA kernel blob), tagsplit-a reports
# on it and splits it into a scratch folder, and the pieces are listed. The folder is
# removed at the end, unless TAGTOOLS_DEMO_KEEP=1 asks to keep it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh build
cmake -S . -B build-demo -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DTAGTOOLS_BENCH=OFF > /dev/null
cmake --build build-demo -j "$(nproc)" > /dev/null
bin=$PWD/build-demo

out=$(mktemp -d "${TMPDIR:-/tmp}/tagtools-demo-XXXXXX")
if [ "${TAGTOOLS_DEMO_KEEP:-0}" = 1 ]; then
  trap 'echo; echo "The demo folder is kept: $out"' EXIT
else
  trap 'rm -rf "$out"' EXIT
fi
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
echo "== tagsplit-a --check --deep ../HG556-DEMO-MAIN   (the kernel decoded, the root file system read through)"
"$bin/tagsplit-a" --check --deep ../HG556-DEMO-MAIN | sed -n '/--deep/,$p' || true
echo
echo "== the pieces"
ls -l
size=$(stat -c %s ../HG556-DEMO-ROOTFS)
cmp -n "$size" ../HG556-DEMO-ROOTFS HG556-6-DEMO-ROOTFS &&
  [ -z "$(tail -c +$((size + 1)) HG556-6-DEMO-ROOTFS | tr -d '\000')" ] &&
  cmp ../HG556-DEMO-KERNEL HG556-6-DEMO-KERNEL &&
  echo "The root file system (padded with zeros to 256 bytes) and the kernel came back unchanged."
