#!/usr/bin/env bash
# Builds everything with g++ and with clang (warnings are errors) and runs all tests.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs=$(nproc)

for compiler in g++ clang++; do
  [ "$compiler" = g++ ] && dir=build-gcc || dir=build-clang
  cmake -S . -B "$dir" -DCMAKE_CXX_COMPILER="$compiler" -DCMAKE_BUILD_TYPE=RelWithDebInfo
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs"
done
echo "All tests passed."
