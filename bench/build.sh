# SPDX-License-Identifier: GPL-2.0-or-later
# Sourced by the bench scripts: the programs built as the Debian package builds them,
# in build-bench; sets bin to that folder.
bash scripts/install-deps.sh bench
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=None -DBUILD_TESTING=OFF -DTAGTOOLS_BENCH=ON \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" > /dev/null
cmake --build build-bench -j "$(nproc)" > /dev/null
bin=$PWD/build-bench
