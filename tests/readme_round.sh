#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Runs the round of the README's "Change a file in the root file system" as written
# there (its sh blocks, in order) on images made from tests/fixtures: as the user
# running the tests and, when that is root and setpriv is there, again as an ordinary
# user. On this model's image the round ends with status 0 and a root file system that
# kept its device node and owners; on the other model's, the first command refuses it
# (status 1) and nothing is written.
# Usage: tests/readme_round.sh SOURCE_DIR BUILD_DIR   (status 77: skipped)
set -uo pipefail
src=$(realpath "$1")
build=$(realpath "$2")

for tool in mksquashfs unsquashfs xz fakeroot; do
    command -v "$tool" > /dev/null ||
        { echo "skipped: $tool is not installed (Debian packages squashfs-tools, xz-utils, fakeroot)"; exit 77; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
cd "$work" || exit 1

# The round: every sh block of the section, in order, without the list's indent.
awk '/^## Change a file in the root file system$/ { on = 1; next }
     on && /^##/ { exit }
     on && /^ *```sh$/ { block = 1; next }
     block && /^ *```$/ { block = 0; print ""; next }
     block { sub(/^   /, ""); print }' "$src/README.md" > round.sh
grep -q '^tagsplit-a --strict firmware.bin$' round.sh && grep -q '^tagsplit-a --check --strict .*new.bin' round.sh ||
    { echo "the README's round is not where this test looks for it:"; cat round.sh; exit 1; }

# The programs under the names the README gives them.
mkdir bin
for program in tagsplit-a tagjoin-a; do ln -s "$build/$program" "bin/$program"; done

# A root file system with a device node, as a router's has, and the images of both models.
mksquashfs "$src/tests/fixtures/tree" rootfs.sqfs -comp xz -b 131072 -no-xattrs -all-root -noappend -quiet \
    -p 'dev d 755 0 0' -p 'dev/console c 600 0 0 5 1' > /dev/null || exit 1
"$build/tagjoin-a" -r rootfs.sqfs -k "$src/tests/fixtures/kernel.bin" -o good.bin -v HG556-V1-MAIN > /dev/null &&
    "$build/tagjoin-b" -r rootfs.sqfs -k "$src/tests/fixtures/kernel.bin" -o other.bin -v HG553-V1-MAIN > /dev/null ||
    exit 1

status=0
fail() { echo "FAIL ($who, $image): $*"; status=1; }

# round WHO IMAGE WRAPPER...: the round in a folder of its own holding firmware.bin.
round() {
    who=$1 image=$2
    shift 2
    local dir=$work/$who-$image
    mkdir "$dir" && cp "$image.bin" "$dir/firmware.bin" && chmod 644 "$dir/firmware.bin"
    [ "$who" != nobody ] || chown 65534:65534 "$dir"
    (cd "$dir" && env PATH="$work/bin:$PATH" TZ=UTC LC_ALL=C "$@" bash -e "$work/round.sh") > "$dir.out" 2>&1
    local got=$?
    if [ "$image" = other ]; then
        [ $got -eq 1 ] || fail "status $got, not 1"
        [ "$(ls "$dir")" = firmware.bin ] || fail "files written: $(ls "$dir" | tr '\n' ' ')"
        grep -q '^firmware.bin: La cabecera no es la de un HG556$' "$dir.out" || fail "no unrecognised_tag line"
        return
    fi
    [ $got -eq 0 ] || fail "status $got"
    grep -q '^new.bin: sin problemas$' "$dir.out" || fail "no final line"
    # What the router gets: the change, the device node, every owner root's.
    [ "$(unsquashfs -cat "$dir/new-ROOTFS" etc/hostname)" = mi-router ] || fail "hostname not changed"
    local listing
    listing=$(unsquashfs -lln "$dir/new-ROOTFS")
    grep -Eq '^crw------- 0/0 +5, +1 .* squashfs-root/dev/console$' <<< "$listing" || fail "no /dev/console"
    if grep -v ' 0/0 ' <<< "$listing" | grep -q squashfs-root; then fail "owners other than root"; fi
    cmp -s "$dir/HG556-6-V1-KERNEL" "$src/tests/fixtures/kernel.bin" || fail "kernel blob made again differs"
}

for image in good other; do round "$(id -un)" "$image"; done
if [ "$(id -u)" -eq 0 ]; then
    as_nobody=(setpriv --reuid=65534 --regid=65534 --clear-groups)
    if ! command -v setpriv > /dev/null; then
        echo "as an ordinary user: skipped, setpriv is not installed (Debian package util-linux)"
    elif ! "${as_nobody[@]}" test -x "$build/tagsplit-a"; then
        echo "as an ordinary user: skipped, the build folder $build is closed to other users"
    else
        for image in good other; do round nobody "$image" "${as_nobody[@]}"; done
    fi
fi
if [ $status -ne 0 ]; then
    for out in "$work"/*.out; do echo "== $out (its end)"; tail -n 25 "$out"; done
fi
exit $status
