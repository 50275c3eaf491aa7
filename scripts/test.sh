#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Builds everything with g++ and runs all tests, builds everything with clang and as a
# release build too (warnings are errors, here and in every build below); checks the
# formatting of every source file; builds for 32-bit x86, ARM64 and big-endian MIPS
# and runs the tests that prove the bytes on each under qemu-user; builds for Windows
# and runs the program-level tests under wine64; runs the whole suite again under the
# sanitizers, built by clang; runs every fuzz target for a short while. Each stage's
# time is printed as it ends.
set -euo pipefail
cd "$(dirname "$0")/.."
started=$SECONDS
stage_start=$SECONDS
stage() { # the stage just ended, and its time
  echo "== stage: $1: $((SECONDS - stage_start)) s (all so far: $((SECONDS - started)) s)"
  stage_start=$SECONDS
}
bash scripts/install-deps.sh test
bash scripts/install-deps.sh cross
stage "packages"
jobs=$(nproc)

# Every C++ file as .clang-format lays it out.
git ls-files '*.cpp' '*.hpp' | xargs clang-format --dry-run --Werror
stage "formatting"

# The g++ build also takes the Debian package's hardening flags, so that a warning they
# bring (an unused result under _FORTIFY_SOURCE) stops here and not only the bench build.
hardened=$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get CPPFLAGS)
hardened+=" $(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get CXXFLAGS)"
# The clang build's suite is the sanitizer stage's, below: built by clang, run whole.
for compiler in g++ clang++; do
  [ "$compiler" = g++ ] && dir=build-gcc flags=$hardened || dir=build-clang flags=
  cmake -S . -B "$dir" -DCMAKE_CXX_COMPILER="$compiler" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS="$flags" \
    -DTAGTOOLS_WERROR=ON
  cmake --build "$dir" -j "$jobs"
  [ "$compiler" = clang++ ] || ctest --test-dir "$dir" --output-on-failure -j "$jobs"
  stage "$compiler"
done

# A user's release build, tests included: the optimiser at -O3 sees what -O2 does not,
# and g++ warns of it.
cmake -S . -B build-release -DCMAKE_CXX_COMPILER=g++ -DCMAKE_BUILD_TYPE=Release -DTAGTOOLS_WERROR=ON
cmake --build build-release -j "$jobs"
stage "release build"

# The portable side of the platform seam (POSIX alone, as on macOS or FreeBSD): the
# whole suite, and not one Linux-only call in the programs (linkat, openat, renameat and
# getentropy are POSIX and used there; renameat2, fdatasync and the extended attribute
# calls are not).
cmake -S . -B build-portable -DCMAKE_CXX_COMPILER=g++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAGTOOLS_PORTABLE=ON \
  -DTAGTOOLS_BENCH=OFF -DTAGTOOLS_WERROR=ON
cmake --build build-portable -j "$jobs"
ctest --test-dir build-portable --output-on-failure -j "$jobs"
for program in build-portable/tagsplit-? build-portable/tagjoin-?; do
  if nm -u "$program" | grep -E ' (renameat2|getrandom|getauxval|fdatasync|flistxattr|fgetxattr|fsetxattr|llistxattr|lgetxattr|bind_textdomain_codeset)(@|$)'; then
    echo "$program calls Linux-only functions" >&2
    exit 1
  fi
done
stage "portable"

# The other hosts the programs run on, under qemu-user: every test that proves the bytes
# (reports, JSON, pieces, images, round trips, every model, the format's units, the
# hostile images, both checksum paths, the output rows run alone). Left to the native
# stages: the 92 output-safety scenarios (kills, signals, other users, links planted
# mid-run: the kernel's calls, alike on every Linux, run natively, in the portable
# build and under the sanitizers).
for target in i686-linux-gnu aarch64-linux-gnu mips-linux-gnu; do
  dir=build-${target%%-*}
  cmake -S . -B "$dir" --toolchain "cmake/$target.cmake" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAGTOOLS_BENCH=OFF \
    -DTAGTOOLS_WERROR=ON
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" -E '^Scenarios/'
  stage "$target under qemu"
done

# The Windows programs (mingw-w64, fully static) and their zip; the program-level tests
# of the g++ build run them under wine64, and compare their bytes with the Linux
# programs' (the rows that cannot apply on Windows: tests/windows-skipped.txt).
bash scripts/package-windows.sh build-windows -DTAGTOOLS_WERROR=ON
bash tests/windows_check.sh build-gcc build-windows
stage "Windows under Wine"

# The Debian package: everything a user needs, and nothing lintian objects to.
bash scripts/package.sh
stage "Debian package"

# The whole suite again with AddressSanitizer and UndefinedBehaviorSanitizer.
cmake -S . -B build-sanitize -DCMAKE_CXX_COMPILER=clang++ -DTAGTOOLS_SANITIZE=ON -DTAGTOOLS_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAGTOOLS_WERROR=ON
cmake --build build-sanitize -j "$jobs"
ctest --test-dir build-sanitize --output-on-failure -j "$jobs"
stage "sanitizers"

# A short run of every fuzz target.
bash scripts/fuzz.sh "${FUZZ_SECONDS:-60}" "$jobs"
stage "fuzzing"
echo "All tests passed."
