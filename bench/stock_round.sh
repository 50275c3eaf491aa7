#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The stock round's writer against the standard tool: tagjoin-a --rootfs-tar writing a
# tree (/usr/lib/python3, or the folder given, as a tar with numeric owners) as
# SquashFS 2.0, big-endian, LZMA "props" (the HG556's own form), measured side by side
# in hyperfine rounds with mksquashfs -comp xz writing 4.0 from the same tree, both on
# every usable processor. Prints the medians, the processor time (user + system) and
# the ratio, the sizes of the two root file systems, then the peak resident memory of
# tagjoin (goal: at most 64 MB plus a block per thread).
# The programs are built as the Debian package builds them (see bench/run.sh).
# Usage: bench/stock_round.sh [RUNS per command, default 3] [TREE, default /usr/lib/python3]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-3}
tree=${2:-/usr/lib/python3}
kernel=$PWD/tests/fixtures/kernel.bin
source bench/build.sh

work=$(mktemp -d "$PWD/build-bench/stock-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

tar --numeric-owner -cf tree.tar -C "$tree" .
join=("$bin/tagjoin-a" --rootfs-tar tree.tar --rootfs-format 2.0,big,lzma-props -k "$kernel" -o new.bin -v HG556-V1)
"${join[@]}" > /dev/null
"$bin/tagsplit-a" --check --deep new.bin > /dev/null || { echo "the image written does not read through"; exit 1; }
echo "tree: $(du -sh "$tree" | cut -f1) from $tree, $(find "$tree" | wc -l) entries, tar of $(stat -c %s tree.tar)" \
  "bytes; $(nproc) cores; load average $(cut -d' ' -f1-3 /proc/loadavg)"

for round in 1 2; do
  hyperfine --warmup 0 --runs "$runs" --export-json "stock.$round.json" \
    -n tagjoin "${join[*]}" \
    -n mksquashfs "mksquashfs '$tree' v40.sqfs -comp xz -noappend -no-progress -quiet" \
    > stock.log 2>&1 || { cat stock.log; exit 1; }
done
python3 - stock.*.json <<'PY'
import json, statistics, sys
times, cpu = {}, {}
for path in sys.argv[1:]:
    for result in json.load(open(path))["results"]:
        times.setdefault(result["command"], []).extend(result["times"])
        cpu.setdefault(result["command"], []).append(result["user"] + result["system"])
t, m = (statistics.median(times[c]) for c in ("tagjoin", "mksquashfs"))
tc, mc = (statistics.mean(cpu[c]) for c in ("tagjoin", "mksquashfs"))
print("tagjoin-a --rootfs-tar (2.0 LZMA) %7.2f s   mksquashfs -comp xz (4.0) %7.2f s   ratio %.2f" % (t, m, t / m))
print("processor time (user + system)  %7.2f s   %7.2f s   ratio %.2f" % (tc, mc, tc / mc))
PY
echo "root file system: 2.0 LZMA $(($(stat -c %s new.bin) - 256 - $(stat -c %s "$kernel"))) bytes or fewer" \
  "(padded to 256), 4.0 xz $(stat -c %s v40.sqfs) bytes"
rss=$({ /usr/bin/time -v "${join[@]}" > /dev/null; } 2>&1 | awk -F: '/Maximum resident/ { gsub(/ /, "", $2); print $2 }')
echo "peak resident memory of tagjoin-a --rootfs-tar: $rss KB (goal 65536 KB plus a block per thread)"
