#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The main job on a built-in sample: tagjoin-a builds an image from the committed
# fixtures (a SquashFS made by mksquashfs and an LZMA kernel blob), tagsplit-a reports
# on it and splits it into a scratch folder, and the pieces are listed. The folder is
# removed at the end, unless TAGTOOLS_DEMO_KEEP=1 asks to keep it.
set -euo pipefail
cd "$(dirname "$0")/.."
# One line per step of the set-up; what the tools print goes to build-demo/demo.log,
# shown (its end) only when a step fails.
echo "== the Debian packages the build needs (scripts/install-deps.sh build)"
bash scripts/install-deps.sh build
mkdir -p build-demo
log=$PWD/build-demo/demo.log
: > "$log"
quietly() {
  "$@" >> "$log" 2>&1 || { tail -n 30 "$log" >&2; echo "failed: $*; its whole output is in $log" >&2; exit 1; }
}
echo "== building the programs (cmake, in build-demo)"
quietly cmake -S . -B build-demo -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DTAGTOOLS_BENCH=OFF
quietly cmake --build build-demo -j "$(nproc)"
bin=$PWD/build-demo
echo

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
echo "(The byte-order line, \"1024.0\" and \"1970\" are the report's own reading of a sound image:"
echo " the README's \"Reading the report\" says why.)"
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
