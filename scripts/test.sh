#!/usr/bin/env bash
# Builds everything with g++ and with clang (warnings are errors) and runs all tests.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh test
jobs=$(nproc)

for compiler in g++ clang++; do
  [ "$compiler" = g++ ] && dir=build-gcc || dir=build-clang
  cmake -S . -B "$dir" -DCMAKE_CXX_COMPILER="$compiler" -DCMAKE_BUILD_TYPE=RelWithDebInfo
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs"
done
# The Debian package holds the four programs and their pages.
(cd build-gcc && cpack -G DEB > /dev/null && dpkg-deb -c tagtools_*.deb | grep -c -E 'bin/tag(split|join)-[ab]$' | grep -qx 4)

# The whole suite again with AddressSanitizer and UndefinedBehaviorSanitizer.
cmake -S . -B build-sanitize -DCMAKE_CXX_COMPILER=clang++ -DTAGTOOLS_SANITIZE=ON -DTAGTOOLS_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build-sanitize -j "$jobs"
ctest --test-dir build-sanitize --output-on-failure -j "$jobs"

# A short run of every fuzz target.
bash scripts/fuzz.sh "${FUZZ_SECONDS:-60}" "$jobs"
echo "All tests passed."
