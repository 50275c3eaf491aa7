// SPDX-License-Identifier: GPL-2.0-or-later
// Entries fitted to an older SquashFS, or left out with a warning.
#include "tagcore/encode/tree_fit.hpp"

#include "tagcore/format/old_squashfs_fields.hpp"

namespace tagcore {

namespace {

constexpr size_t kMaxName = 255;
constexpr uint64_t kMaxFile2 = 0xFFFFFFFFu;

// Whether path lies under (or is) one of the paths left out.
bool under(const std::set<std::string> &left, const std::string &path) {
    // The path is walked upward by cutting at its last slash. "/a/b/c" checks "/a/b/c", then
    // "/a/b", then "/a", then stops at "".
    for (std::string p = path; !p.empty(); p = p.substr(0, p.rfind('/')))
        if (left.count(p)) return true;
    return false;
}

} // namespace

// Returning true lets the reader go on. The path is recorded so that entries under it, and hard
// links to it, are left out too. skipping_ makes data() drop this entry's bytes.
bool FittingSink::leave_out(const char *code, const std::string &path) {
    warnings_.push_back({code, path});
    left_out_.insert(path);
    skipping_ = true;
    return true;
}

bool FittingSink::entry(const TreeEntry &e) {
    // Both flags belong to one entry, so they are cleared as each entry arrives.
    skipping_ = false;
    const std::string path(e.path);
    const bool xattrs = xattrs_;
    xattrs_ = false;
    if (under(left_out_, path)) return leave_out("tar_follows_left_out", path);
    // Each name between slashes is measured, starting after the leading slash. For example, a
    // 256-byte part anywhere leaves the entry out.
    for (size_t at = 1; at < path.size();) {
        const size_t end = std::min(path.find('/', at), path.size());
        if (end - at > kMaxName) return leave_out("tar_name_too_long", path);
        at = end + 1;
    }
    if (!e.link_to.empty() && under(left_out_, std::string(e.link_to))) return leave_out("tar_follows_left_out", path);
    if (e.link_to.empty()) {
        if (v2_ && e.kind == InodeKind::kFile && e.size > kMaxFile2) return leave_out("tar_file_too_large", path);
        if ((e.kind == InodeKind::kBlockDevice || e.kind == InodeKind::kCharDevice) && (e.major > 255 || e.minor > 255))
            return leave_out("tar_device_number", path);
        const bool new_uid = !uids_.count(e.uid);
        // A gid equal to the entry's uid is not added to the gid table. A new id is checked
        // against the table's cap before being inserted, so an entry left out adds no id.
        const bool new_gid = e.gid != e.uid && !gids_.count(e.gid);
        if ((new_uid && uids_.size() == kOldMaxUids) || (new_gid && gids_.size() == kOldMaxGids))
            return leave_out("tar_owner_past_table", path);
        uids_.insert(e.uid);
        if (e.gid != e.uid) gids_.insert(e.gid);
    } else if (v2_) {
        // In 2.x a hard link is passed on with a warning rather than left out.
        warnings_.push_back({"tar_hard_link", path});
    }
    if (xattrs) warnings_.push_back({"tar_extended_attributes", path});
    return writer_.entry(e);
}

// The bytes of an entry left out are swallowed and reported as accepted, so the reader does not
// stop.
bool FittingSink::data(const uint8_t *bytes, size_t size) { return skipping_ || writer_.data(bytes, size); }

} // namespace tagcore
