#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The program-level tests of a Linux build, run on the Windows programs of a mingw-w64
# build under wine64: golden outputs, JSON against the schemas, round trips, refusals
# and the output rows that make sense on Windows, and the Windows programs' outputs
# against the Linux programs' byte for byte (WindowsAgrees). The rows that cannot apply
# on Windows are skipped by name: tests/windows-skipped.txt, one gtest pattern a line
# with its reason.
# Usage: tests/windows_check.sh LINUX_BUILD WINDOWS_BUILD
set -euo pipefail
linux=$(realpath "$1")
windows=$(realpath "$2")
here=$(dirname "$(realpath "$0")")
wine=${TAGTOOLS_TEST_WINE:-/usr/lib/wine/wine64}
# A prefix of this run's own, made once (some seconds); Wine says nothing of itself.
export WINEPREFIX=$windows/wine-prefix WINEDEBUG=-all TAGTOOLS_TEST_WINE=$wine
export TAGTOOLS_TEST_WINDOWS=$windows
[ -d "$WINEPREFIX" ] || "$wine" wineboot --init < /dev/null > /dev/null 2>&1
# Wine's own service processes, started by the first program and left running while
# any runs, would keep a test's pipes open: one program kept running from here, with
# no pipe of a test's, keeps them up for the whole run. It reads a FIFO this script
# holds open, and ends when the script does: nothing started after it may inherit the
# FIFO's writing end (3>&-), or the services it starts would keep the keeper waiting.
fifo=$(mktemp -u) && mkfifo "$fifo"
"$wine" cmd.exe < "$fifo" > /dev/null 2>&1 &
keeper=$!
exec 3> "$fifo"
rm "$fifo"
trap 'exec 3>&-; wait $keeper 2> /dev/null || true' EXIT
"$wine" cmd.exe /c exit < /dev/null > /dev/null 2>&1 3>&-

groups=(TagsplitCommandLine TagsplitPieces TagsplitRuns TagjoinCommandLine TagjoinConcat TagjoinSetCrc RoundTrip EndToEnd
        TagsplitReport TagsplitStrict TagjoinGolden TagjoinAssembly EveryModel HostileImages OutputSafetyAlone
        OutputSafety WindowsAgrees)
filter=$(printf '*%s.*:' "${groups[@]}")
skipped=$(sed -e 's/[[:space:]]*#.*//' -e '/^$/d' "$here/windows-skipped.txt" | paste -sd:)
# Under load Wine now and then loses a run's output (the right exit status, nothing on
# either stream; about one run in 1,500): a test that fails is run once more, alone, and
# named on the log; one that fails twice fails the stage.
log=$(mktemp)
trap 'rm -f "$log"; exec 3>&-; wait $keeper 2> /dev/null || true' EXIT
if "$linux/tests/tagtools_tests" --gtest_filter="${filter%:}${skipped:+-$skipped}" --gtest_brief=1 3>&- |
  tee "$log"; [ "${PIPESTATUS[0]}" = 0 ]; then
  exit 0
fi
failed=$(sed -n 's/^\[  FAILED  \] \([^ ,]*\).*/\1/p' "$log" | grep -v "^[0-9]*$" | sort -u | paste -sd: || true)
[ -n "$failed" ] || exit 1
echo "windows_check: run again under Wine: $failed"
"$linux/tests/tagtools_tests" --gtest_filter="$failed" --gtest_brief=1 3>&-
echo "windows_check: passed on the second run under Wine: $failed"
