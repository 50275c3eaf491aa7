#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Runs the round of the README's "Change a file in the root file system" as written
# there (its sh blocks, in order) on images made from tests/fixtures: as the user
# running the tests and, when that is root and setpriv is there, again as an ordinary
# user. On this model's image the round ends with status 0 and a root file system that
# kept its device node and owners; on the other model's, the first command refuses it
# (status 1) and nothing is written.
# Then the round of doc/stock-round.md, through a tar, on an image around the 2.0 LZMA
# reference image (the HG556's own form), where the reference images are: status 0, the
# change made, the devices and owners kept, the stock form kept.
# Usage: tests/readme_round.sh SOURCE_DIR BUILD_DIR [SHARED_DIR]   (status 77: skipped)
set -uo pipefail
src=$(realpath "$1")
build=$(realpath "$2")
shared=${3:-$src/../shared}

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

# The stock round: every sh block of doc/stock-round.md, in order.
awk '/^ *```sh$/ { block = 1; next }
     block && /^ *```$/ { block = 0; print ""; next }
     block { sub(/^   /, ""); print }' "$src/doc/stock-round.md" > stock-round.sh
grep -q '^tagjoin-a --strict --rootfs-tar new.tar --like stock.bin ' stock-round.sh ||
    { echo "the stock round is not where this test looks for it:"; cat stock-round.sh; exit 1; }
stock_ready=
if [ ! -d "$shared/squashfs-old/images" ]; then
    echo "stock round: skipped, the reference images are not in $shared/squashfs-old"
elif "$build/tagjoin-a" --rootfs-tar /dev/null --rootfs-format 3.1,big,gzip -k /dev/null -o /dev/null -v x 2>&1 |
    grep -q 'sin las bibliotecas de compresión'; then
    echo "stock round: skipped, the builder was built without zlib and liblzma"
elif "$build/tagjoin-a" -r "$shared/squashfs-old/images/v20_lzmaB_be.img" -k "$src/tests/fixtures/kernel.bin" \
    -o stock.bin -v HG556-V1-MAIN > /dev/null; then
    stock_ready=1
else
    echo "FAIL: the stock image could not be made"
    exit 1
fi

# stock_round WHO WRAPPER...: the stock round in a folder of its own holding stock.bin.
stock_round() {
    who=$1 image=stock
    shift
    local dir=$work/$who-stock
    mkdir "$dir" && cp stock.bin "$dir/stock.bin" && chmod 644 "$dir/stock.bin"
    [ "$who" != nobody ] || chown 65534:65534 "$dir"
    (cd "$dir" && env PATH="$work/bin:$PATH" TZ=UTC LC_ALL=C "$@" bash -e "$work/stock-round.sh") > "$dir.out" 2>&1
    local got=$?
    [ $got -eq 0 ] || fail "status $got"
    grep -q '^new.bin: sin problemas$' "$dir.out" || fail "no final line"
    # What the router gets: the change, the devices and owners, the stock's form.
    "$build/tagsplit-a" --rootfs-tar "$dir/check.tar" "$dir/new.bin" > /dev/null 2>&1 || fail "new.bin does not read"
    [ "$(tar -xOf "$dir/check.tar" ./etc/hostname)" = mi-router ] || fail "hostname not changed"
    local listing
    listing=$(tar --numeric-owner -tvf "$dir/check.tar")
    grep -Eq '^crw------- 0/0 +5,1 .* \./dev/console$' <<< "$listing" || fail "no /dev/console"
    grep -Eq '^drwxr-x--- 1000/1000 .* \./home/user/$' <<< "$listing" || fail "owners not kept"
    [ "$(tail -c +257 "$dir/new.bin" | head -c 4)" = sqsh ] || fail "not the stock's big-endian signature"
}

for image in good other; do round "$(id -un)" "$image"; done
[ -z "$stock_ready" ] || stock_round "$(id -un)"
if [ "$(id -u)" -eq 0 ]; then
    as_nobody=(setpriv --reuid=65534 --regid=65534 --clear-groups)
    if ! command -v setpriv > /dev/null; then
        echo "as an ordinary user: skipped, setpriv is not installed (Debian package util-linux)"
    elif ! "${as_nobody[@]}" test -x "$build/tagsplit-a"; then
        echo "as an ordinary user: skipped, the build folder $build is closed to other users"
    else
        for image in good other; do round nobody "$image" "${as_nobody[@]}"; done
        [ -z "$stock_ready" ] || stock_round nobody "${as_nobody[@]}"
    fi
fi
if [ $status -ne 0 ]; then
    for out in "$work"/*.out; do echo "== $out (its end)"; tail -n 25 "$out"; done
fi
exit $status
