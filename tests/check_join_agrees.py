#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
# Checks that what tagjoin --json says it wrote is what tagsplit --json reads back from
# the image: the lengths, the flash addresses, the version text, the size, and the four
# checksums (stored as written, and recomputed by the splitter to the same values).
# Usage: tests/check_join_agrees.py JOIN_DOCUMENT SPLIT_DOCUMENT
import json
import sys


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        join = json.load(f)
    with open(sys.argv[2], encoding="utf-8") as f:
        split = json.load(f)
    tag, sums = split["tag"], split["checksums"]
    pairs = [
        ("rootfs length", join["rootfs"]["length"], tag["rootfs_length"]["value"]),
        ("kernel length", join["kernel"]["length"], tag["kernel_length"]["value"]),
        ("rootfs address", join["rootfs"]["address"], tag["rootfs_address"]["value"]),
        ("kernel address", join["kernel"]["address"], tag["kernel_address"]["value"]),
        ("total length", join["rootfs"]["length"] + join["kernel"]["length"], tag["total_length"]["value"]),
        ("image size", 256 + join["rootfs"]["length"] + join["kernel"]["length"], split["image"]["size"]),
        ("version text", join["version_text"], tag["version_text"]["text"]),
    ]
    for name in ("image", "rootfs", "kernel", "header"):
        pairs.append((name + " checksum stored", join["checksums"][name], sums[name]["stored"]))
        pairs.append((name + " checksum recomputed", join["checksums"][name], sums[name]["computed"]))
    status = 0
    for what, said, read in pairs:
        if said != read:
            print(f"{what}: tagjoin says {said!r}, tagsplit reads {read!r}")
            status = 1
    if not join["output"]["written"]:
        print("tagjoin says it wrote nothing")
        status = 1
    return status


if __name__ == "__main__":
    sys.exit(main())
