#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The root file system read out, against the standard tools that do the same:
#   tar:  tagsplit-a --check --rootfs-tar OUT.tar IMAGE, against unsquashfs -d DIR of the
#         root file system followed by tar -cf OUT.tar -C DIR . (the pair a user would run);
#   deep: tagsplit-a --check --deep IMAGE, against unsquashfs -d DIR alone.
# The root file system is ROOTFS when given (any SquashFS that unsquashfs reads: 2.x and
# 3.x gzip, 4.0), else /usr/lib/python3 packed by mksquashfs -comp xz; it goes behind a
# tag with a small kernel. Medians of hyperfine rounds, the commands taking turns, then
# the peak resident memory of the tar run.
# The programs are built as the Debian package builds them (see bench/run.sh).
# Usage: bench/rootfs_tar.sh [RUNS per command, default 10] [ROOTFS]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-10}
rootfs=${2:-}
[ -z "$rootfs" ] || rootfs=$(realpath "$rootfs")
source bench/build.sh

work=$(mktemp -d "$PWD/build-bench/tar-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

if [ -n "$rootfs" ]; then
  cp "$rootfs" rootfs.sqfs
else
  mksquashfs /usr/lib/python3 rootfs.sqfs -comp xz -noappend -quiet > /dev/null
fi
head -c 65536 /usr/lib/*-linux-gnu/libc.so.6 | xz --format=lzma -c > kernel.lzma
be32() { printf "$(printf '\\%03o' $(($1 >> 24 & 255)) $(($1 >> 16 & 255)) $(($1 >> 8 & 255)) $(($1 & 255)))"; }
{ be32 0x80010000; be32 0x80245000; be32 "$(stat -c %s kernel.lzma)"; cat kernel.lzma; } > kernel.blob
"$bin/tagjoin-a" -r rootfs.sqfs -k kernel.blob -o image.bin -v HG556-V1-MAIN > /dev/null
"$bin/tagsplit-a" --check --rootfs-tar out.tar image.bin > /dev/null ||
  { echo "the image made gives no tar"; exit 1; }
echo "root file system: $(stat -c %s rootfs.sqfs) bytes, tar of $(stat -c %s out.tar) bytes; $(nproc) cores;" \
  "load average $(cut -d' ' -f1-3 /proc/loadavg)"

for round in 1 2 3; do
  hyperfine --warmup 1 --runs "$runs" --export-json "tar.$round.json" \
    --prepare "rm -f out.tar" --prepare "rm -rf out out2.tar" --prepare true --prepare "rm -rf out" \
    -n tar "$bin/tagsplit-a --check --rootfs-tar out.tar image.bin" \
    -n tar-pair "unsquashfs -d out -f rootfs.sqfs > /dev/null && tar -cf out2.tar -C out ." \
    -n deep "$bin/tagsplit-a --check --deep image.bin" \
    -n deep-pair "unsquashfs -d out -f rootfs.sqfs > /dev/null" \
    > tar.log 2>&1 || { cat tar.log; exit 1; }
done
python3 - tar.*.json <<'PY'
import json, statistics, sys
times, cpu = {}, {}
for path in sys.argv[1:]:
    for result in json.load(open(path))["results"]:
        times.setdefault(result["command"], []).extend(result["times"])
        cpu.setdefault(result["command"], []).append(result["user"] + result["system"])
for ours, pair, words in (("tar", "tar-pair", "--rootfs-tar   unsquashfs -d + tar -cf"),
                          ("deep", "deep-pair", "--deep         unsquashfs -d")):
    a, b = (statistics.median(times[c]) * 1000 for c in (ours, pair))
    ac, bc = (statistics.mean(cpu[c]) * 1000 for c in (ours, pair))
    print("%s: %8.1f ms against %8.1f ms, ratio %.2f; processor time %8.1f against %8.1f ms" % (words, a, b, a / b, ac, bc))
PY
rss=$({ /usr/bin/time -v "$bin/tagsplit-a" --check --rootfs-tar out.tar image.bin > /dev/null; } 2>&1 |
  awk -F: '/Maximum resident/ { gsub(/ /, "", $2); print $2 }')
echo "peak resident memory of --check --rootfs-tar: $rss KB"
