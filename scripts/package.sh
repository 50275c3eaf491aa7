#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Builds the Debian package from debian/ with dpkg-buildpackage (stripped programs,
# a separate debug-symbols package, compressed manual pages, hardening flags), puts
# it in build-package/ and checks it with lintian, which must report no error and no
# warning.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh package
version=$(dpkg-parsechangelog -S Version)
arch=$(dpkg-architecture -qDEB_HOST_ARCH)
dpkg-buildpackage -us -uc -b > build-package.log 2>&1 || { tail -40 build-package.log; exit 1; }
# The programs the package build made (two per model), before the clean removes its folder.
mapfile -t programs < obj-package/programs.txt
rm -rf build-package && mkdir build-package && mv build-package.log build-package/
for f in ../tagtools_"$version"_"$arch".deb ../tagtools-dbgsym_"$version"_"$arch".deb \
         ../tagtools_"$version"_"$arch".buildinfo ../tagtools_"$version"_"$arch".changes; do
  [ -e "$f" ] && mv "$f" build-package/
done
debian/rules clean > /dev/null 2>&1 || true # leave the tree as it was
deb=build-package/tagtools_"$version"_"$arch".deb
lintian --fail-on error,warning --info "$deb"

# What a user gets: the programs, their pages, bash completion, licence, history and README.
contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
for program in "${programs[@]}"; do
  for path in ./usr/bin/$program ./usr/share/man/man1/$program.1.gz ./usr/share/bash-completion/completions/$program; do
    grep -qx "$path" <<< "$contents" || { echo "missing from the package: $path"; exit 1; }
  done
done
[ "$(grep -c '^\./usr/bin/.' <<< "$contents")" -eq "${#programs[@]}" ] ||
  { echo "the package's programs are not the build's: ${programs[*]}"; exit 1; }
for path in ./usr/share/doc/tagtools/copyright ./usr/share/doc/tagtools/changelog.gz ./usr/share/doc/tagtools/README.md.gz; do
  grep -qx "$path" <<< "$contents" || { echo "missing from the package: $path"; exit 1; }
done
echo "Package: $deb (lintian: no error, no warning)"
