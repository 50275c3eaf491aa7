#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Makes the seed corpora of the fuzz targets: small valid images of both models, in
# the builder's byte order and in reversed word order, with SquashFS 2, 3 and 4
# superblocks and LZMA signatures, made with the built tagjoin programs; for --deep, a
# small sound image whose kernel is a real LZMA stream (xz) and whose root file system
# a real SquashFS 4 (mksquashfs, xz, files in blocks and in a fragment, a link, a
# device node), both forms of the LZMA header, and the hostile shapes of root file
# system that tests/make_shapes writes; tars of a small tree for the tar reader and the
# writer.
# Usage: fuzz/make-seeds.sh BUILD_DIR   (a build with tagjoin-a and tagjoin-b)
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# Root file system: a signature, a version word at 28 and filler, size $3.
rootfs() { # signature version-bytes size
  { printf '%s' "$1"; head -c 24 /dev/zero; printf "$2"; head -c $(( $3 - 32 )) /dev/zero | tr '\0' 'r'; } > "$4"
}
# Kernel blob: big-endian load address, entry address, compressed length; then payload.
kernel() { # payload-size
  local n=$1
  printf '\x80\x01\x00\x00\x80\x24\x50\x00'
  printf "\\x$(printf %02x $(( (n >> 24) & 255 )))\\x$(printf %02x $(( (n >> 16) & 255 )))\\x$(printf %02x $(( (n >> 8) & 255 )))\\x$(printf %02x $(( n & 255 )))"
  head -c "$n" /dev/zero | tr '\0' 'k'
}

mkdir -p seeds
rootfs hsqs '\x04\x00\x00\x00' 300 r4; kernel 500 > k500; kernel 100 > k100
rootfs sqsh '\x00\x03\x00\x01' 512 r3
rootfs hsqs '\x00\x00\x02\x00' 256 r2
rootfs shsq '\x00\x00\x03\x00' 200 rl

"$build/tagjoin-a" -r r4 -k k500 -o seeds/a-sqfs4 -v HG556-V1-MAIN > /dev/null
"$build/tagjoin-b" -r r4 -k k500 -o seeds/b-sqfs4 -v HG553-V1-MAIN > /dev/null
"$build/tagjoin-a" -r r3 -k k500 -o seeds/a-sqfs3 -v MYFW-MAIN > /dev/null
"$build/tagjoin-b" -r r2 -k k100 -o seeds/b-sqfs2-short-kernel -v HG553-X-MAIN > /dev/null
"$build/tagjoin-a" -r rl -k k500 -o seeds/a-lzma -v x > /dev/null
# Reversed word order: the tag's first word stored as 0, 0, 0, digit.
for m in a:8 b:7; do
  src=seeds/${m%%:*}-sqfs4
  { printf "\\x00\\x00\\x00\\x$(printf %02x "'${m##*:}")"; tail -c +5 "$src"; } > "seeds/${m%%:*}-reversed"
done
head -c 100 seeds/a-sqfs4 > seeds/a-cut-tag
head -c 900 seeds/a-sqfs4 > seeds/a-cut-kernel

for target in tagsplit_check tagsplit_split tagjoin_setcrc decimal; do
  mkdir -p "$here/corpus/$target"
  cp seeds/* "$here/corpus/$target/"
done
# --deep: small sound images (the other targets take inputs of at most 4096 bytes).
mkdir -p deep/tree/etc deep/tree/www
printf 'router\n' > deep/tree/etc/hostname
i=0; while [ $i -lt 300 ]; do echo "linea $i"; i=$((i + 1)); done > deep/tree/www/log.txt
ln -s ../etc/hostname deep/tree/www/name
mksquashfs deep/tree deep/rootfs -comp xz -b 4096 -nopad -noappend -all-root -no-xattrs -processors 1 \
  -mkfs-time 1262304000 -all-time 1262304000 -quiet -p 'dev d 755 0 0' -p 'dev/console c 600 0 0 5 1' > /dev/null
# A kernel blob longer than the tag, so that the split places it behind the root file system.
{ echo "Linux version 2.6.30 (builder@host) #1"; i=0; while [ $i -lt 100 ]; do echo "n $((i * 7919 % 10007))"; i=$((i + 1)); done; } |
  xz --format=lzma -6 -c > deep/kernel.lzma
kernel_of() { # stream
  local n
  n=$(stat -c %s "$1")
  printf '\x80\x01\x00\x00\x80\x24\x50\x00'
  printf "\\x$(printf %02x $(( (n >> 24) & 255 )))\\x$(printf %02x $(( (n >> 16) & 255 )))\\x$(printf %02x $(( (n >> 8) & 255 )))\\x$(printf %02x $(( n & 255 )))"
  cat "$1"
}
kernel_of deep/kernel.lzma > deep/kernel
# The bare form: the header without its 8-byte size field, the stream with its end marker.
{ head -c 5 deep/kernel.lzma; tail -c +14 deep/kernel.lzma; } > deep/kernel-bare.lzma
kernel_of deep/kernel-bare.lzma > deep/kernel-bare
mkdir -p "$here/corpus/tagsplit_deep"
"$build/tagjoin-a" -r deep/rootfs -k deep/kernel -o "$here/corpus/tagsplit_deep/deep-sound" -v HG556-V1-MAIN > /dev/null
"$build/tagjoin-b" -r deep/rootfs -k deep/kernel-bare -o "$here/corpus/tagsplit_deep/deep-bare-kernel" \
  -v HG553-V1-MAIN > /dev/null
cp seeds/a-sqfs4 seeds/a-lzma "$here/corpus/tagsplit_deep/"
# The shapes a hostile root file system takes (deep chains of folders, many names for
# one inode, long block lists, holes, claims past the image), made small by the tests'
# make_shapes, behind the sound kernel.
mkdir -p shapes
"$build/tests/make_shapes" shapes
mkdir -p "$here/corpus/squashfs_walk"
cp shapes/* "$here/corpus/squashfs_walk/"
cp "$here/../tests/fixtures/rootfs-gzip.sqfs" "$here/corpus/squashfs_walk/sound-gzip"
for shape in shapes/*; do
  "$build/tagjoin-a" -r "$shape" -k deep/kernel -o "$here/corpus/tagsplit_deep/shape-${shape##*/}" -v HG556-V1-MAIN \
    > /dev/null
done

# Tars of a small tree, as GNU tar writes them (numeric owners, a long name through a
# pax record, a hard link, a FIFO), one a form the tar_round target tries.
mkdir -p tartree/etc/init.d "$here/corpus/tar_round"
printf 'root:x:0:0::/root:/bin/sh\n' > tartree/etc/passwd
head -c 70000 /dev/zero | tr '\0' 'z' > tartree/etc/big
ln tartree/etc/passwd tartree/etc/passwd-link
ln -s ../passwd tartree/etc/init.d/link
mkfifo tartree/fifo
touch "tartree/$(printf 'n%.0s' $(seq 1 120))"
for form in 0 1 2 3; do
  tar --format=posix --numeric-owner --owner=0 --group=$form --mtime=@1262304000 --sort=name -b 1 -cf - -C tartree . \
    > "$here/corpus/tar_round/tree-$form"
  printf '\x0%s' "$form" >> "$here/corpus/tar_round/tree-$form" # the last byte picks the form
done

mkdir -p "$here/corpus/tagjoin_cmdline"
printf 'X'                                             > "$here/corpus/tagjoin_cmdline/source"
printf -- '-s\0fw.bin'                                 > "$here/corpus/tagjoin_cmdline/setcrc"
printf -- '-r\0r\0-k\0k\0-o\0o\0-v\0v'                 > "$here/corpus/tagjoin_cmdline/all-four"
printf -- '--vers=V\0X\0--out\0o.bin'                  > "$here/corpus/tagjoin_cmdline/long-forms"
printf -- '-s\0-r\0r\0fw.bin'                          > "$here/corpus/tagjoin_cmdline/setcrc-with-rootfs"
printf -- '-h'                                         > "$here/corpus/tagjoin_cmdline/help"
echo "seeds written under $here/corpus"
