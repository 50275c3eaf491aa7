#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Whole runs on a 64 MB image against the cost of copying it: tagsplit-a --check
# against cat, tagsplit-a (three pieces) against cp, tagjoin-a against
# cat rootfs kernel > image; each pair measured side by side in one hyperfine run,
# outputs deleted before every run. Prints each ratio of medians, the worst last, and
# the peak resident memory of each program. Then the checksum benchmark.
# The programs are linked fully statically for these measurements (as for the router);
# one more line measures the check with the packaged linking (C library shared). The
# inputs (about 130 MB) are written to disk once; the outputs of the timed runs go to a
# tmpfs (/dev/shm) when it has room, so a run writes well under 1 GB to the disk; all
# of it is removed at the end.
# Usage: bench/run.sh [RUNS per command, default 30]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-30}
bash scripts/install-deps.sh bench
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DTAGTOOLS_BENCH=ON -DTAGTOOLS_STATIC=ON \
  > /dev/null
cmake --build build-bench -j "$(nproc)" > /dev/null
cmake -S . -B build-bench-shared -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DTAGTOOLS_BENCH=OFF > /dev/null
cmake --build build-bench-shared -j "$(nproc)" --target tagsplit-a > /dev/null
bin=$PWD/build-bench

work=$(mktemp -d "$PWD/build-bench/run-XXXXXX")
outputs=$work/out
if [ "$(df --output=avail -k /dev/shm 2>/dev/null | tail -1)" -gt 400000 ] 2>/dev/null; then
  outputs=$(mktemp -d /dev/shm/tagtools-bench-XXXXXX)
fi
trap 'rm -rf "$work" "$outputs"' EXIT
mkdir -p "$outputs/split"
cd "$work"
echo "outputs on: $(df --output=fstype "$outputs" | tail -1)"

# A 60 MB root file system starting with "hsqs" and a 4 MB kernel blob whose prefix
# (big-endian) records its compressed length.
{ printf 'hsqs'; head -c $((60 * 1024 * 1024 - 4)) /dev/urandom; } > bench-ROOTFS
kernel_payload=$((4 * 1024 * 1024 - 12))
printf "\\x80\\x01\\x00\\x00\\x80\\x24\\x50\\x00\\x$(printf %02x $((kernel_payload >> 24 & 255)))\\x$(printf %02x $((kernel_payload >> 16 & 255)))\\x$(printf %02x $((kernel_payload >> 8 & 255)))\\x$(printf %02x $((kernel_payload & 255)))" > bench-KERNEL
head -c "$kernel_payload" /dev/urandom >> bench-KERNEL
"$bin/tagjoin-a" bench > /dev/null
image=bench-MAIN
echo "image: $(stat -c %s $image) bytes; $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2-)"

median() { # csv command -> median seconds
  awk -F, -v c="$2" 'NR > 1 && $1 == c { print $4 }' "$1"
}
worst=0
compare() { # name program-command baseline-command prepare
  local name=$1 program=$2 baseline=$3 prepare=$4
  hyperfine --warmup 3 --runs "$runs" --prepare "$prepare" --export-csv "$name.csv" \
    -n program "$program" -n baseline "$baseline" > "$name.log" 2>&1 || { cat "$name.log"; exit 1; }
  local p b ratio
  p=$(median "$name.csv" program)
  b=$(median "$name.csv" baseline)
  ratio=$(awk -v p="$p" -v b="$b" 'BEGIN { printf "%.2f", p / b }')
  printf '%-28s %8.2f ms   %-28s %8.2f ms   ratio %s\n' "$name" "$(awk -v v="$p" 'BEGIN{print v*1000}')" \
    "baseline" "$(awk -v v="$b" 'BEGIN{print v*1000}')" "$ratio"
  worst=$(awk -v w="$worst" -v r="$ratio" 'BEGIN { print (r > w) ? r : w }')
}

# hyperfine runs each command through a shell and subtracts the shell's own start-up.
compare "tagsplit-a --check" "$bin/tagsplit-a --check $image" "cat $image > /dev/null" "true"
compare "tagsplit-a (3 pieces)" "cd $outputs/split && $bin/tagsplit-a $work/$image" "cp $image $outputs/copy" \
  "rm -f $outputs/copy $outputs/split/HG556-*"
compare "tagjoin-a" "$bin/tagjoin-a -r bench-ROOTFS -k bench-KERNEL -o $outputs/out -v V" \
  "cat bench-ROOTFS bench-KERNEL > $outputs/out" "rm -f $outputs/out"
echo "worst ratio: $worst"
compare "tagsplit-a --check, packaged" "$PWD/../../build-bench-shared/tagsplit-a --check $image" "cat $image > /dev/null" \
  "true"

# What putting a replaced file's data on the disk before its name costs, on the disk's
# own file system: the same split and join into a fresh folder (no sync) and over the
# outputs of the run before (synced first).
disk=$work/disk
mkdir -p "$disk"
echo "sync cost on: $(df --output=fstype "$disk" | tail -1)"
hyperfine --warmup 2 --runs "$runs" --export-csv sync.csv \
  -n "split-new-names" --prepare "rm -f $disk/HG556-*" "cd $disk && $bin/tagsplit-a $work/$image" \
  -n "split-replacing" --prepare "true" "cd $disk && $bin/tagsplit-a $work/$image" \
  -n "join-new-name" --prepare "rm -f $disk/out" "$bin/tagjoin-a -r bench-ROOTFS -k bench-KERNEL -o $disk/out -v V" \
  -n "join-replacing" --prepare "true" "$bin/tagjoin-a -r bench-ROOTFS -k bench-KERNEL -o $disk/out -v V" \
  > sync.log 2>&1 || { cat sync.log; exit 1; }
awk -F, 'NR > 1 { printf "%-20s median %8.2f ms\n", $1, $4 * 1000 }' sync.csv
rm -rf "$disk"

for cmd in "$bin/tagsplit-a --check $image" "$bin/tagjoin-a -r bench-ROOTFS -k bench-KERNEL -o $outputs/out -v V"; do
  rss=$( { /usr/bin/time -v $cmd > /dev/null; } 2>&1 | awk -F: '/Maximum resident/ { gsub(/ /, "", $2); print $2 }')
  echo "peak resident memory: ${rss} KB   ($(basename ${cmd%% *}) ${cmd#* })"
done
(cd "$outputs/split" && rm -f HG556-* && rss=$( { /usr/bin/time -v "$bin/tagsplit-a" "$work/$image" > /dev/null; } 2>&1 |
  awk -F: '/Maximum resident/ { gsub(/ /, "", $2); print $2 }') && echo "peak resident memory: ${rss} KB   (tagsplit-a $image)")

"$bin/bench/crc_bench" --benchmark_min_time=0.2
