// SPDX-License-Identifier: GPL-2.0-or-later
// Finished outputs put in place as one set (see commit_outputs), in steps, each over the
// whole set: the folders locked, what dead runs left there swept away, each output put
// in place and its new file closed; then the old files dropped, or, should any step
// fail, everything taken back by the one way back.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "tagcore/output/failure_reason.hpp"
#include "tagcore/output/folder_lock.hpp"
#include "tagcore/output/output_file.hpp"

namespace tagcore {

class OutputSet {
  public:
    explicit OutputSet(std::span<OutputFile *const> outputs) : outputs_(outputs) {}
    OutputSet(const OutputSet &) = delete;
    OutputSet &operator=(const OutputSet &) = delete;

    // Puts the set in place: -1, or the index of the output that failed (see commit_outputs).
    int commit();

  private:
    bool distinct();
    bool lock();
    bool sweep();
    bool place();
    bool close();
    int roll_back();
    void drop_old();
    // Records the output that failed and why; false, for the steps' returns.
    bool fail(size_t output, FailureReason why);

    std::span<OutputFile *const> outputs_;
    std::vector<FolderToLock> folders_; // of the outputs waiting to be put in place
    std::vector<size_t> of_output_;     // the output each folder is that of
    std::optional<FolderLocks> locks_;
    int failed_ = -1;
    FailureReason why_;
};

} // namespace tagcore
