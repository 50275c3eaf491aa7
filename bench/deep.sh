#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# --deep against the standard tools: tagsplit-a --check --deep on an image whose root
# file system is a real file tree (/usr/lib/python3, or the folder given, packed with
# mksquashfs -comp xz) and whose kernel is 4 MiB of machine code (the first 4 MiB of the
# system's shared libraries) packed with xz --format=lzma -9 behind its prefix,
# measured side by side in hyperfine rounds with the pair that decodes the same:
# unsquashfs -d DIR of the root file system plus xz --format=lzma -dc of the kernel.
# Prints the medians, the processor time (user + system) and the ratio, then the peak
# resident memory of the deep run (goal: at most 64 MB).
# The programs are built as the Debian package builds them (see bench/run.sh).
# Usage: bench/deep.sh [RUNS per command, default 10] [TREE, default /usr/lib/python3]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-10}
tree=${2:-/usr/lib/python3}
source bench/build.sh

work=$(mktemp -d "$PWD/build-bench/deep-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

mksquashfs "$tree" rootfs.sqfs -comp xz -noappend -quiet > /dev/null
cat /usr/lib/*-linux-gnu/*.so* 2> /dev/null | head -c $((4 * 1024 * 1024)) > vmlinux || true
xz --format=lzma -9 -c vmlinux > kernel.lzma
be32() { printf "$(printf '\\%03o' $(($1 >> 24 & 255)) $(($1 >> 16 & 255)) $(($1 >> 8 & 255)) $(($1 & 255)))"; }
{ be32 0x80010000; be32 0x80245000; be32 "$(stat -c %s kernel.lzma)"; cat kernel.lzma; } > kernel.blob
"$bin/tagjoin-a" -r rootfs.sqfs -k kernel.blob -o deep.bin -v HG556-V1-MAIN > /dev/null
"$bin/tagsplit-a" --check --strict --deep deep.bin > /dev/null ||
  { echo "the image made does not pass --check --strict --deep"; exit 1; }
echo "image: $(stat -c %s deep.bin) bytes (root file system of $(du -sh "$tree" | cut -f1) from $tree," \
  "kernel of 4 MiB in $(stat -c %s kernel.lzma) bytes); $(nproc) cores; load average $(cut -d' ' -f1-3 /proc/loadavg)"

# Other work on the machine comes and goes: five rounds, the two commands taking turns.
for round in 1 2 3 4 5; do
  hyperfine --warmup 1 --runs "$runs" --export-json "deep.$round.json" \
    -n deep "$bin/tagsplit-a --check --deep deep.bin" \
    -n pair --prepare "rm -rf out" "unsquashfs -d out -f rootfs.sqfs > /dev/null && xz --format=lzma -dc kernel.lzma > /dev/null" \
    > deep.log 2>&1 || { cat deep.log; exit 1; }
done
python3 - deep.*.json <<'PY'
import json, statistics, sys
times, cpu = {}, {}
for path in sys.argv[1:]:
    for result in json.load(open(path))["results"]:
        times.setdefault(result["command"], []).extend(result["times"])
        cpu.setdefault(result["command"], []).append(result["user"] + result["system"])
d, p = (statistics.median(times[c]) * 1000 for c in ("deep", "pair"))
dc, pc = (statistics.mean(cpu[c]) * 1000 for c in ("deep", "pair"))
print("tagsplit-a --check --deep %8.1f ms   unsquashfs -d + xz -dc %8.1f ms   ratio %.2f" % (d, p, d / p))
print("processor time (user + system) %8.1f ms   %8.1f ms   ratio %.2f" % (dc, pc, dc / pc))
PY
rss=$({ /usr/bin/time -v "$bin/tagsplit-a" --check --deep deep.bin > /dev/null; } 2>&1 |
  awk -F: '/Maximum resident/ { gsub(/ /, "", $2); print $2 }')
echo "peak resident memory of --check --deep: $rss KB (goal 65536 KB)"
