// SPDX-License-Identifier: GPL-2.0-or-later
// The lock a run holds on each folder while it puts outputs in place there, so that runs
// of these programs writing the same names take turns. A folder held by another run is
// waited for a bounded time, with a word on standard error, never silently for ever; a
// folder that cannot be locked at all is said so, and the run goes on without.
#pragma once

#include <string>
#include <vector>

#include "tagcore/output/failure_reason.hpp"

namespace tagcore {

// How long a run waits for a folder that another run (or any process that locked it)
// holds, before it gives up and changes nothing.
inline constexpr int kFolderWaitSeconds = 10;

// A folder to lock: a descriptor of it (as checked by the path walk) and its name as
// the user knows it, for the messages.
struct FolderToLock {
    int fd;
    std::string name;
};

// How a folder of the set stands once the locks are taken.
enum class FolderState {
    kLocked,     // held by this run
    kNoLocks,    // its file system refuses locks: one line on standard error said so
    kUnreadable, // it cannot be opened for reading (a write-only folder): said so too
    kRepeated,   // the same folder as an earlier one of the list
};

// Exclusive locks on the folders of a set of outputs, each folder once, taken in one
// order (device and inode) so that two runs never wait for each other in a circle, and
// released when it goes out of scope. A folder that stays locked by another process
// for kFolderWaitSeconds, or whose lock fails for any other reason than the two of
// FolderState (too many open files, no memory, an I/O error), is given up: failed()
// then gives its index in folders, failure() why, and nothing is held.
class FolderLocks {
  public:
    explicit FolderLocks(const std::vector<FolderToLock> &folders);
    ~FolderLocks() { release(); }
    FolderLocks(const FolderLocks &) = delete;
    FolderLocks &operator=(const FolderLocks &) = delete;

    // The index of the folder given up on; -1 when the set may go on.
    int failed() const { return failed_; }
    FailureReason failure() const { return failure_; }
    FolderState state(size_t index) const { return states_[index]; }

  private:
    void release();

    std::vector<int> fds_; // the lock goes with the descriptor
    std::vector<FolderState> states_;
    int failed_ = -1;
    FailureReason failure_;
};

} // namespace tagcore
