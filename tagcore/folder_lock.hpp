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

// Exclusive locks on the folders of a set of outputs, each folder once, taken in one
// order (device and inode) so that two runs never wait for each other in a circle, and
// released when it goes out of scope. Where a folder cannot be locked at all (a file
// system without locks) the set goes on without. A folder that stays locked by another
// process for kFolderWaitSeconds is given up: busy() then names it and nothing is held.
class FolderLocks {
  public:
    explicit FolderLocks(const std::vector<std::string> &folders);
    ~FolderLocks() { release(); }
    FolderLocks(const FolderLocks &) = delete;
    FolderLocks &operator=(const FolderLocks &) = delete;

    // The folder given up on, as it was named; empty when every lock is held.
    const std::string &busy() const { return busy_; }

  private:
    void release();

    std::vector<int> fds_; // the lock goes with the descriptor
    std::string busy_;
};

} // namespace tagcore
