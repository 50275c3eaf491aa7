// SPDX-License-Identifier: GPL-2.0-or-later
// A tree handed to the writer of an older SquashFS through what its version can hold:
// an entry it cannot hold (a name longer than 255 bytes, an owner or group past the
// uid and gid tables, a file of 4 GiB or more in 2.x, a device number past 255, an entry
// under or a hard link to an entry left out) is left out, and a hard link in 2.x becomes a second inode of
// the same bytes; extended attributes are dropped. Each is one warning, never silent.
#pragma once

#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "tagcore/encode/old_squashfs_writer.hpp"
#include "tagcore/encode/tar_reader.hpp"

namespace tagcore {

struct FitWarning {
    const char *code; // tar_name_too_long, tar_owner_past_table, tar_file_too_large, tar_device_number,
                      // tar_follows_left_out, tar_hard_link, tar_extended_attributes
    std::string path;
};

class FittingSink final : public TarSink {
  public:
    // The root's owner, 0 unless the tree gives it, is in the tables from the start.
    FittingSink(OldSquashfsWriter &writer, uint32_t major) : writer_(writer), v2_(major == 2) { uids_.insert(0); }
    bool entry(const TreeEntry &entry) override;
    bool data(const uint8_t *bytes, size_t size) override;
    void extended_attributes() override { xattrs_ = true; }
    const std::vector<FitWarning> &warnings() const { return warnings_; }

  private:
    bool leave_out(const char *code, const std::string &path);

    OldSquashfsWriter &writer_;
    bool v2_;
    bool xattrs_ = false;
    bool skipping_ = false; // the bytes of a file left out
    std::unordered_set<uint32_t> uids_, gids_;
    std::set<std::string> left_out_;
    std::vector<FitWarning> warnings_;
};

} // namespace tagcore
