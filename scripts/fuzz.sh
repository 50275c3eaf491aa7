#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Builds the fuzz targets (clang, libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer)
# and runs each for SECONDS, PARALLEL targets at a time, starting from the committed
# seeds. New inputs go to build-fuzz/corpus/<target>; a crash leaves its input in
# build-fuzz/artifacts/ and fails the script.
# Usage: scripts/fuzz.sh [SECONDS per target, default 60] [PARALLEL, default 2]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
parallel=${2:-2}
bash scripts/install-deps.sh fuzz
cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DTAGTOOLS_FUZZ=ON -DBUILD_TESTING=OFF \
  -DTAGTOOLS_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAGTOOLS_WERROR=ON > /dev/null
cmake --build build-fuzz -j "$(nproc)"
mkdir -p build-fuzz/artifacts build-fuzz/logs
# The targets' scratch folders go here and are removed at the end.
export TMPDIR=$PWD/build-fuzz/tmp
rm -rf "$TMPDIR" && mkdir -p "$TMPDIR"
trap 'rm -rf "$TMPDIR"' EXIT

run_one() {
  local target=$1 seconds=$2 top=$PWD
  # --deep walks whole root file systems: inputs up to 1 MB (its seeds include the
  # hostile shapes), each within the walk's memory and a few seconds.
  local limits=(-timeout=10 -rss_limit_mb=2048 -max_len=4096)
  [ "$target" = tagsplit_deep ] || [ "$target" = squashfs_walk ] && limits=(-timeout=5 -rss_limit_mb=256 -max_len=1048576)
  # A tar of a few entries and their bytes, read, written and walked twice.
  [ "$target" = tar_round ] && limits=(-timeout=10 -rss_limit_mb=512 -max_len=131072)
  # The walk's seeds: the reference images of the older SquashFS versions, beside the
  # project, where they are (read, never written: new inputs go to the first folder).
  local seeds=("$top/fuzz/corpus/$target")
  [ "$target" = squashfs_walk ] && [ -d "$top/../shared/squashfs-old/images" ] && seeds+=("$top/../shared/squashfs-old/images")
  mkdir -p "build-fuzz/corpus/$target"
  # Absolute paths: the targets work in a scratch folder of their own.
  mkdir -p "$top/fuzz/corpus/$target"
  if "$top/build-fuzz/fuzz/${target}_fuzzer" "$top/build-fuzz/corpus/$target" "${seeds[@]}" \
      -max_total_time="$seconds" "${limits[@]}" -print_final_stats=1 \
      -artifact_prefix="$top/build-fuzz/artifacts/${target}-" > "build-fuzz/logs/$target.log" 2>&1; then
    echo "$target: $(grep -E 'stat::number_of_executed_units' "build-fuzz/logs/$target.log" | awk '{print $2}') runs," \
         "$(grep -oE 'cov: [0-9]+ ft: [0-9]+' "build-fuzz/logs/$target.log" | tail -1), no finding"
  else
    echo "$target: FAILED, see build-fuzz/logs/$target.log and build-fuzz/artifacts/"
    tail -40 "build-fuzz/logs/$target.log"
    return 1
  fi
}
export -f run_one
printf '%s\n' tagsplit_check tagsplit_split tagsplit_deep tagjoin_setcrc decimal tagjoin_cmdline squashfs_walk tar_round |
  xargs -P "$parallel" -I{} bash -c "run_one {} $seconds"
