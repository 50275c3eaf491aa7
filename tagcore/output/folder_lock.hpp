// SPDX-License-Identifier: GPL-2.0-or-later
// The lock a run holds on each folder while it puts outputs in place there, so that runs
// of these programs writing the same names take turns. A folder held by another run is
// waited for a bounded time, with a word on standard error, never silently for ever.
#pragma once

#include <string>
#include <vector>

namespace tagcore {

// How long a run waits for a folder that another run (or any process that locked it)
// holds, before it gives up and changes nothing.
inline constexpr int kFolderWaitSeconds = 10;

// A folder to lock: a descriptor of it (as checked by the path walk) and its name as
// the user knows it, for the message.
struct FolderToLock {
    int fd;
    std::string name;
};

// Exclusive locks on the folders of a set of outputs, each folder once, taken in one
// order (device and inode) so that two runs never wait for each other in a circle, and
// released when it goes out of scope. Where a folder cannot be locked at all (a file
// system without locks) the set goes on without. A folder that stays locked by another
// process for kFolderWaitSeconds is given up: busy() then gives its index in folders
// and nothing is held.
class FolderLocks {
  public:
    explicit FolderLocks(const std::vector<FolderToLock> &folders);
    ~FolderLocks() { release(); }
    FolderLocks(const FolderLocks &) = delete;
    FolderLocks &operator=(const FolderLocks &) = delete;

    // The index of the folder given up on; -1 when every lock is held.
    int busy() const { return busy_; }

  private:
    void release();

    std::vector<int> fds_; // the lock goes with the descriptor
    int busy_ = -1;
};

} // namespace tagcore
