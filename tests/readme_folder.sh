#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Runs the README's "A folder of images" recipe as written there (its sh block) on a
# folder of images made here, one in a sub-folder, against a stock image made here, and
# checks what the README says of it: one line per image, "ok" for the sound ones and the
# codes of each broken one (a brick that is sound by itself included), and the line that
# tells a failed run, whose status is 123 as xargs gives it. The same recipe without
# --strict: an image with problems no longer fails its run, one refused still does.
# Usage: tests/readme_folder.sh SOURCE_DIR BUILD_DIR   (status 77: skipped)
set -uo pipefail
src=$(realpath "$1")
build=$(realpath "$2")

for tool in jq mksquashfs; do
    command -v "$tool" > /dev/null ||
        { echo "skipped: $tool is not installed (Debian packages jq, squashfs-tools)"; exit 77; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

# The recipe: the sh block of the section, as printed.
awk '/^### A folder of images$/ { on = 1; next }
     on && /^##/ { exit }
     on && /^```sh$/ { block = 1; next }
     block && /^```$/ { exit }
     block { print }' "$src/README.md" > recipe.sh
grep -q -- '--check --strict --deep --against stock.bin --json' recipe.sh ||
    { echo "the README's recipe is not where this test looks for it:"; cat recipe.sh; exit 1; }

mkdir bin
ln -s "$build/tagsplit-a" bin/tagsplit-a
# --deep needs the decoders; a build without them refuses it (deep_unavailable).
"$build/tagsplit-a" --check --deep "$src/tests/fixtures/kernel.bin" 2>&1 | grep -q deep_unavailable &&
    { echo "skipped: this build has no --deep"; exit 77; }

# Root file systems: the stock one with a device node, as a router's; a repack that lost
# it (what an ordinary user's unsquashfs makes); one with another block size.
rootfs() { # NAME MKSQUASHFS_OPTIONS...
    local name=$1
    shift
    mksquashfs "$src/tests/fixtures/tree" "$name" -comp xz -no-xattrs -all-root -noappend -quiet "$@" > /dev/null
}
rootfs stock.sqfs -b 131072 -p 'dev d 755 0 0' -p 'dev/console c 600 0 0 5 1' &&
    rootfs no-devices.sqfs -b 131072 -p 'dev d 755 0 0' &&
    rootfs small-blocks.sqfs -b 4096 -p 'dev d 755 0 0' -p 'dev/console c 600 0 0 5 1' || exit 1
join() { # IMAGE ROOTFS [PROGRAM]
    "$build/${3:-tagjoin-a}" -r "$2" -k "$src/tests/fixtures/kernel.bin" -o "$1" -v HG556-V1-MAIN > /dev/null
}
# The images of the first scenario, and the stock image beside the folder.
mkdir -p all/images/old && join all/stock.bin stock.sqfs && cp all/stock.bin all/images/same.bin &&
    join all/images/old/edited.bin stock.sqfs && join all/images/no-devices.bin no-devices.sqfs &&
    join all/images/small-blocks.bin small-blocks.sqfs && join all/images/other-model.bin stock.sqfs tagjoin-b ||
    exit 1
cp all/stock.bin all/images/old/damaged.bin &&
    printf 'X' | dd of=all/images/old/damaged.bin bs=1 seek=1000 conv=notrunc 2> /dev/null
: > all/images/empty.bin

status=0
fail() { echo "FAIL: $*"; status=1; }

# scenario NAME IMAGE...: a folder NAME holding the stock image and images/ with the
# images named (paths under all/images), in their sub-folders.
scenario() {
    local name=$1 image
    shift
    mkdir -p "$name/images" && cp all/stock.bin "$name/" || exit 1
    for image in "$@"; do
        mkdir -p "$name/images/$(dirname "$image")" && cp "all/images/$image" "$name/images/$image" || exit 1
    done
}

# expect RECIPE FOLDER LINE...: the recipe run in FOLDER prints these lines on standard
# output, in any order, and nothing else.
expect() {
    local recipe=$1 folder=$2 got want
    shift 2
    got=$(cd "$folder" && env PATH="$work/bin:$PATH" TZ=UTC LC_ALL=C bash -e "$work/$recipe" 2> /dev/null | sort)
    want=$(printf '%s\n' "$@" | sort)
    [ "$got" = "$want" ] || fail "$recipe in $folder printed:
$got
and not:
$want"
}

# Every image, the sub-folder's too, with what is wrong with it; the run failed.
expect recipe.sh all "an image has problems (xargs: status 123)" \
    "images/same.bin: ok" "images/old/edited.bin: ok" \
    "images/old/damaged.bin: image_checksum rootfs_checksum" \
    "images/no-devices.bin: stock_rootfs_devices" \
    "images/small-blocks.bin: suspicious_squashfs_block_size" \
    "images/other-model.bin: unrecognised_tag board_id suspicious_tag_version stock_board_id" \
    "images/empty.bin: no_signature"

# Sound images only: no failure.
scenario sound same.bin old/edited.bin
expect recipe.sh sound "images/same.bin: ok" "images/old/edited.bin: ok"

# Without --strict an image with problems ends its run with status 0 ...
sed 's/ --strict//' recipe.sh > lenient.sh
scenario lenient old/damaged.bin no-devices.bin
expect lenient.sh lenient "images/old/damaged.bin: image_checksum rootfs_checksum" \
    "images/no-devices.bin: stock_rootfs_devices"
# ... and a refused one (no SquashFS signature, status 2) still fails it.
scenario refused old/damaged.bin empty.bin
expect lenient.sh refused "an image has problems (xargs: status 123)" \
    "images/old/damaged.bin: image_checksum rootfs_checksum" "images/empty.bin: no_signature"

exit $status
