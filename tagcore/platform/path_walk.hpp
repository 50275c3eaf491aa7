// SPDX-License-Identifier: GPL-2.0-or-later
// Paths walked one part at a time, judging every symbolic link met on the way by
// the rule the kernel applies in sticky world-writable folders (such as /tmp), whatever
// the system's setting says; and the folder found is then held as a descriptor, so that
// nothing renamed after the check can redirect a write. The rules of sticky folders that
// the programs follow are all here.
#pragma once

#include <string>

#include "tagcore/platform/platform.hpp"

namespace tagcore {

// What a symbolic link standing at an output name leads to.
enum class LinkPolicy {
    // A name the user gave: the link is followed as the kernel follows it for cp, and the
    // file it leads to is replaced (the link stays).
    kFollow,
    kReplaceLink, // a name taken from an image: the link itself is replaced, never followed
};

// A folder shared by every user: sticky and world-writable.
bool shared_folder(const platform::Stat &folder);

// The kernel's protected_symlinks rule: a link in a shared folder is followed only when
// it belongs to the user running the program or to the folder's owner, so that a link
// another user planted never leads a write to a file of a third.
bool may_follow_link(const platform::Stat &folder, const platform::Stat &link);

// The kernel's protected_regular rule: in a shared folder, an existing file that belongs
// to neither the user running the program nor the folder's owner is not taken over as an
// output, so that data written there is never left readable by whoever planted the file.
bool may_take_over(const platform::Stat &folder, const platform::Stat &file);

// The kernel's rule for sticky folders (shared or not): only the owner of a file, the
// owner of the folder, or a process that may act as any owner may rename over it or
// remove it.
bool may_rename_over(const platform::Stat &folder, const platform::Stat &file);

// A path walked to its last part: the folder that holds it, open, and the part's name.
struct WalkedPath {
    int folder = -1; // closed with the value
    std::string base;

    WalkedPath() = default;
    WalkedPath(const WalkedPath &) = delete;
    WalkedPath &operator=(const WalkedPath &) = delete;
    ~WalkedPath() { close(); }
    void close();
};

// Walks path from the current folder (or the root) one part at a time, the kernel never
// following a link: each link met is judged by may_follow_link and followed by the walk;
// the last part is followed too under LinkPolicy::kFollow, and taken as it stands under
// kReplaceLink. False (errno set) when a link may not be followed (EACCES), links go
// round (ELOOP), a folder part is missing or not a folder, or the path names a folder
// (EISDIR: it ends in "", ".", "..", or a folder followed by a slash), or, under
// kReplaceLink, the whole path is not one name the system takes (EINVAL: see
// platform::valid_name).
bool walk_path(const std::string &path, LinkPolicy links, WalkedPath &walked);

} // namespace tagcore
