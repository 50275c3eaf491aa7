#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Whole runs on a 64 MB image, each measured side by side in hyperfine runs with
# io_floor (the same reads and writes in the same chunks, no checksum, no report, no
# commit: the least I/O the work needs) and with the plain copy: tagsplit-a --check
# against cat, tagsplit-a (three pieces) against cp, tagjoin-a against
# cat rootfs kernel > image. Done twice: with inputs and outputs on the disk's file
# system (a folder in build-bench) and on a tmpfs (/dev/shm, when it has room). Prints
# the medians, each program's ratio to the floor and to the copy, the three ratios the
# goals are set for (the check to cat, the split and the join to the floor), and the
# worst ratio to the floor last. Then what syncing a replaced output costs on the
# disk, the peak resident memory of each program and the checksum benchmark. Under
# `taskset -c 0` it measures the programs on one processor.
# The programs and io_floor are built as the Debian package builds them (dpkg-buildflags
# with every hardening, C++ library static, C library shared). Outputs are removed
# before every run, so little of them reaches the disk itself (the sync runs write
# about 4 GB); all of it is removed at the end.
# Usage: bench/run.sh [RUNS per command, default 30]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-30}
source bench/build.sh
floor=$bin/bench/io_floor

work=$(mktemp -d "$PWD/build-bench/run-XXXXXX")
shm=
if [ "$(df --output=avail -k /dev/shm 2>/dev/null | tail -1)" -gt 600000 ] 2>/dev/null; then
  shm=$(mktemp -d /dev/shm/tagtools-bench-XXXXXX)
fi
trap 'rm -rf "$work" ${shm:+"$shm"}' EXIT
cd "$work"

# A 60 MB root file system starting with "hsqs" and a 4 MB kernel blob whose prefix
# (big-endian) records its compressed length.
rootfs_length=$((60 * 1024 * 1024))
{ printf 'hsqs'; head -c $((rootfs_length - 4)) /dev/urandom; } > bench-ROOTFS
kernel_payload=$((4 * 1024 * 1024 - 12))
printf "\\x80\\x01\\x00\\x00\\x80\\x24\\x50\\x00\\x$(printf %02x $((kernel_payload >> 24 & 255)))\\x$(printf %02x $((kernel_payload >> 16 & 255)))\\x$(printf %02x $((kernel_payload >> 8 & 255)))\\x$(printf %02x $((kernel_payload & 255)))" > bench-KERNEL
head -c "$kernel_payload" /dev/urandom >> bench-KERNEL
"$bin/tagjoin-a" bench > /dev/null
echo "image: $(stat -c %s bench-MAIN) bytes; $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2-), $(nproc) cores;" \
  "load average $(cut -d' ' -f1-3 /proc/loadavg)"

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
# Other work on the machine comes and goes: each comparison is made in rounds, the three
# commands taking turns, and each ratio is the median of the rounds' ratios (each round's
# the ratio of its medians); the times shown are the medians of all runs of a command.
# The processor time (user and system, the mean of each round's means) is disturbed less.
rounds=$(( runs >= 15 ? 5 : 1 ))
worst=0
summary=
compare() { # name program-command floor-command copy-command prepare measure-against(floor|copy)
  local name=$1 program=$2 floor_command=$3 copy=$4 prepare=$5 against=$6 file=${1//[^a-z0-9]/_} round
  for round in $(seq "$rounds"); do
    hyperfine --warmup 1 --runs $(( (runs + rounds - 1) / rounds )) --prepare "$prepare" \
      --export-json "$file.$round.json" -n program "$program" -n floor "$floor_command" -n copy "$copy" \
      > "$file.log" 2>&1 || { cat "$file.log"; exit 1; }
  done
  local p f c to_floor to_copy pcpu fcpu ccpu cpu_floor cpu_copy
  read -r p f c to_floor to_copy pcpu fcpu ccpu cpu_floor cpu_copy < <(python3 - "$file".*.json <<'PY'
import json, statistics, sys
times, cpu, rounds = {}, {}, []
for path in sys.argv[1:]:
    medians = {}
    for result in json.load(open(path))["results"]:
        times.setdefault(result["command"], []).extend(result["times"])
        cpu.setdefault(result["command"], []).append(result["user"] + result["system"])
        medians[result["command"]] = statistics.median(result["times"])
    rounds.append(medians)
ratio = lambda a, b: statistics.median(r[a] / r[b] for r in rounds)
mean_cpu = {c: statistics.mean(v) for c, v in cpu.items()}
print(" ".join("%.2f" % (statistics.median(times[c]) * 1000) for c in ("program", "floor", "copy")),
      "%.2f %.2f" % (ratio("program", "floor"), ratio("program", "copy")),
      " ".join("%.2f" % (mean_cpu[c] * 1000) for c in ("program", "floor", "copy")),
      "%.2f %.2f" % (mean_cpu["program"] / mean_cpu["floor"], mean_cpu["program"] / mean_cpu["copy"]))
PY
)
  printf '%-32s %8s ms   floor %8s ms   copy %8s ms   ratio to floor %s   to copy %s' "$name" "$p" "$f" "$c" \
    "$to_floor" "$to_copy"
  printf '   (processor time %s, %s, %s ms: %s, %s)\n' "$pcpu" "$fcpu" "$ccpu" "$cpu_floor" "$cpu_copy"
  if [ "$against" = floor ]; then
    summary+="$(printf '   %s/floor %s (processor %s)' "${name%% *}" "$to_floor" "$cpu_floor")"
    worst=$(awk -v w="$worst" -v r="$to_floor" 'BEGIN { print (r > w) ? r : w }')
  else
    summary+="$(printf '   %s/%s %s (processor %s)' "${name%% *}" "${copy%% *}" "$to_copy" "$cpu_copy")"
  fi
}

# hyperfine runs each command through a shell and subtracts the shell's own start-up.
measure_on() { # folder
  local at=$1
  mkdir -p "$at/split" "$at/out"
  [ "$at" = "$work" ] || cp bench-ROOTFS bench-KERNEL bench-MAIN "$at/"
  echo "on $(df --output=fstype "$at" | tail -1):"
  summary=
  compare "check / cat" "$bin/tagsplit-a --check $at/bench-MAIN" "$floor check $at/bench-MAIN" \
    "cat $at/bench-MAIN > /dev/null" "true" copy
  compare "split / cp" "cd $at/split && $bin/tagsplit-a $at/bench-MAIN" \
    "cd $at/split && $floor split $at/bench-MAIN $rootfs_length HG556-HEADER HG556-ROOTFS HG556-KERNEL" \
    "cp $at/bench-MAIN $at/split/copy" "rm -f $at/split/*" floor
  compare "join / cat rootfs kernel" "$bin/tagjoin-a -r $at/bench-ROOTFS -k $at/bench-KERNEL -o $at/out/img -v V" \
    "$floor join $at/bench-ROOTFS $at/bench-KERNEL $at/out/img" "cat $at/bench-ROOTFS $at/bench-KERNEL > $at/out/img" \
    "rm -f $at/out/*" floor
  echo "ratios:$summary"
  rm -rf "$at/split" "$at/out"
}
measure_on "$work"
[ -z "$shm" ] || measure_on "$shm"
echo "worst ratio to the floor: $worst"

# What putting a replaced file's data on the disk before its name costs, on the disk's
# own file system: the same split and join into a fresh folder (no sync) and over the
# outputs of the run before (synced first).
disk=$work/disk
mkdir -p "$disk"
echo "sync cost on: $(df --output=fstype "$disk" | tail -1)"
hyperfine --warmup 2 --runs "$runs" --export-csv sync.csv \
  -n "split-new-names" --prepare "rm -f $disk/HG556-*" "cd $disk && $bin/tagsplit-a $work/bench-MAIN" \
  -n "split-replacing" --prepare "true" "cd $disk && $bin/tagsplit-a $work/bench-MAIN" \
  -n "join-new-name" --prepare "rm -f $disk/out" "$bin/tagjoin-a -r bench-ROOTFS -k bench-KERNEL -o $disk/out -v V" \
  -n "join-replacing" --prepare "true" "$bin/tagjoin-a -r bench-ROOTFS -k bench-KERNEL -o $disk/out -v V" \
  > sync.log 2>&1 || { cat sync.log; exit 1; }
awk -F, 'NR > 1 { printf "%-20s median %8.2f ms\n", $1, $4 * 1000 }' sync.csv
rm -rf "$disk"

peak() { # command... -> peak resident memory in KB
  { /usr/bin/time -v "$@" > /dev/null; } 2>&1 | awk -F: '/Maximum resident/ { gsub(/ /, "", $2); print $2 }'
}
mkdir -p split
echo "peak resident memory: $(peak "$bin/tagsplit-a" --check bench-MAIN) KB (tagsplit-a --check)," \
  "$(cd split && peak "$bin/tagsplit-a" ../bench-MAIN) KB (tagsplit-a)," \
  "$(peak "$bin/tagjoin-a" -r bench-ROOTFS -k bench-KERNEL -o split/out -v V) KB (tagjoin-a)," \
  "$(peak cat bench-MAIN) KB (cat)"

if [ -x "$bin/bench/crc_bench" ]; then "$bin/bench/crc_bench" --benchmark_min_time=0.2; fi
