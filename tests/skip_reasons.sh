#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Run by ctest after its tests (CTEST_CUSTOM_POST_TEST): why each skipped test was
# skipped, which ctest's own lines do not say ("Skipped" alone). Read from the run's
# log: a test is skipped by its output, GoogleTest's "[  SKIPPED ]" behind the lines
# that say why, or a script's line "skipped: why".
# Usage: tests/skip_reasons.sh BUILD_DIR
# ctest writes the log under a temporary name, and gives it its own once this has run
# (LastTest.log is then still the run before's).
log=$1/Testing/Temporary/LastTest.log.tmp
if [ ! -f "$log" ]; then
  echo "Why a test was skipped: in its output, in $1/Testing/Temporary/LastTest.log"
  exit 0
fi
awk '
  /^[0-9]+\/[0-9]+ Test: / { name = $0; sub(/^[0-9]+\/[0-9]+ Test: /, "", name); why = ""; telling = 0; next }
  /^Output:$/ { output = 1; next }
  /^<end of output>$/ { output = 0; next }
  output && /: Skipped$/ { telling = 1; next }
  output && telling && /^\[  SKIPPED \]/ { telling = 0; next }
  output && telling && NF { why = why (why == "" ? "" : " ") $0; next }
  output && /^skipped: / { why = substr($0, 10); next }
  /^Test Pass Reason:$/ { verdict = 1; next }
  verdict {
    verdict = 0
    if ($0 !~ /^Skip regular expression found/) next
    if (!skipped++) print "Skipped, and why:"
    print "  " name ": " (why == "" ? "(no reason given)" : why)
  }
' "$log"
exit 0
