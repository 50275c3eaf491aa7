#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Makes the Windows zip: the four programs (cross-built with mingw-w64, fully static:
# no DLL beside them), README, LICENSE, the report schemas and the manual pages as
# plain UTF-8 text. Nothing to install: the programs run from wherever the folder is.
# Usage: scripts/package-windows.sh [BUILD_FOLDER [CMAKE_OPTION...]]   (default build-windows; the test
# script adds -DTAGTOOLS_WERROR=ON)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh windows
build=${1:-build-windows}
cmake -S . -B "$build" --toolchain cmake/x86_64-w64-mingw32.cmake -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  -DTAGTOOLS_BENCH=OFF "${@:2}" > /dev/null
cmake --build "$build" -j "$(nproc)"
version=$(sed -n 's/^project(tagtools VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
name=tagtools-$version-windows-x86_64
stage=$build/package/$name
rm -rf "$build/package" && mkdir -p "$stage/schema" "$stage/man"
mapfile -t programs < "$build/programs.txt"
for program in "${programs[@]}"; do
  x86_64-w64-mingw32-strip -o "$stage/$program.exe" "$build/$program.exe"
done
cp README.md LICENSE "$stage/"
cp schema/tagsplit-report.schema.json schema/tagjoin-report.schema.json "$stage/schema/"
# One page per tool, as the man command would show it, without bold or underlining.
for page in tagsplit tagjoin; do
  groff -k -Kutf8 -man -Tutf8 -P -cbou "$build/man/$page.1" > "$stage/man/$page.txt"
done
(cd "$build/package" && rm -f "$name.zip" && zip -qr -X "$name.zip" "$name")
# What a user gets: every program, and nothing that needs a DLL but the system's own.
listing=$(unzip -Z1 "$build/package/$name.zip")
for path in "${programs[@]/%/.exe}" README.md LICENSE schema/tagsplit-report.schema.json \
  schema/tagjoin-report.schema.json man/tagsplit.txt man/tagjoin.txt; do
  grep -qx "$name/$path" <<< "$listing" || { echo "missing from the zip: $path" >&2; exit 1; }
done
for program in "${programs[@]}"; do
  if x86_64-w64-mingw32-objdump -p "$stage/$program.exe" | sed -n 's/^\tDLL Name: //p' |
    grep -viE '^(kernel32|msvcrt|advapi32|bcrypt|shell32|user32|ntdll)\.dll$'; then
    echo "$program.exe needs a DLL that Windows does not have" >&2
    exit 1
  fi
done
echo "Zip: $build/package/$name.zip"
