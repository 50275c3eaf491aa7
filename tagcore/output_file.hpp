// SPDX-License-Identifier: GPL-2.0-or-later
// An output file that never destroys anything: written aside, in a temporary in the
// folder where it will end up, and renamed over its name only when complete. A failure
// or a signal leaves whatever stood under the name before exactly as it was.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace tagcore {

// What a symbolic link standing at an output name leads to.
enum class LinkPolicy {
    kFollow,      // a name the user gave: the file the link leads to is replaced, the link stays
    kReplaceLink, // a name taken from an image: the link itself is replaced, never followed
};

class OutputFile {
  public:
    enum class State {
        kNotWanted, // never opened
        kOpen,      // being written
        kFinished,  // complete and closed, waiting for commit()
        kCommitted, // in place under its name
        kFailed,    // could not be created or written; nothing of it is left
    };

    OutputFile() = default;
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;
    ~OutputFile() { discard(); }

    // Starts the output. A regular file, new or replacing one, is written into a
    // temporary beside its final place (O_TMPFILE where the file system has it, a hidden
    // name otherwise); a character or block device is written directly. False when the
    // output cannot be started: a FIFO, socket or directory at the name, a
    // write-protected file, a folder where no file can be made.
    // new_mode: permission bits, before the umask, of a file that did not exist; a file
    // that replaces another keeps that one's bits.
    bool open(const std::string &name, LinkPolicy links, mode_t new_mode);

    // Writes at an offset from the start of the file. After a failed write nothing more
    // is written and finish() reports the failure.
    void write(uint64_t offset, const uint8_t *data, size_t size);

    // Closes the complete file, still under a hidden name. False when a write or the
    // close failed; the output is then discarded.
    bool finish();

    // Renames a finished file over its name. False (and discarded) when that fails.
    bool commit();

    // Drops the output: the temporary goes, the name keeps what it held.
    void discard();

    State state() const { return state_; }
    const std::string &name() const { return name_; }

  private:
    bool fail();

    std::string name_;   // as given
    std::string target_; // where the file ends up, after following links
    std::string hidden_; // the temporary's name, while it has one
    int fd_ = -1;
    bool device_ = false; // written directly, nothing to rename
    State state_ = State::kNotWanted;
};

} // namespace tagcore
