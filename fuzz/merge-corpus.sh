#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Adds to the committed corpora (fuzz/corpus/<target>) the inputs of a campaign's
# corpora (build-fuzz/corpus/<target>) that reach coverage the committed ones do not,
# with libFuzzer's -merge=1. Run after scripts/fuzz.sh. Not the walk's: its campaigns
# start from the reference images beside the project, which are never copied in.
set -euo pipefail
cd "$(dirname "$0")/.."
export TMPDIR=$(mktemp -d)
trap 'rm -rf "$TMPDIR"' EXIT
for target in tagsplit_check tagsplit_split tagsplit_deep tagjoin_setcrc decimal tagjoin_cmdline tar_round; do
  [ -d "build-fuzz/corpus/$target" ] || continue
  before=$(ls "fuzz/corpus/$target" | wc -l)
  "build-fuzz/fuzz/${target}_fuzzer" -merge=1 "$PWD/fuzz/corpus/$target" "$PWD/build-fuzz/corpus/$target" \
    > "$TMPDIR/$target.log" 2>&1
  echo "$target: $before -> $(ls "fuzz/corpus/$target" | wc -l) inputs"
done
