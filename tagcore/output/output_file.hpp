// SPDX-License-Identifier: GPL-2.0-or-later
// An output file that never destroys anything: written aside, in a temporary in the
// folder where it will end up, and put in place under its name only when complete,
// alone or as one of a set that is put in place whole. A failure or a signal leaves
// whatever stood under the name before exactly as it was.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "tagcore/output/failure_reason.hpp"
#include "tagcore/platform/file_id.hpp"
#include "tagcore/platform/path_walk.hpp"
#include "tagcore/platform/platform.hpp"

namespace tagcore {

// The step at which an output failed, which decides the message a program prints.
enum class OutputStep {
    kNone,
    kCreate, // the output could not be started: "Error en la creación de ..."
    kWrite,  // writing or completing it failed: "Error en la escritura de ..."
    kCommit, // it could not be put in place (reported as a write error)
};

class OutputFile {
  public:
    enum class State {
        kNotWanted, // never opened
        kOpen,      // being written
        kFinished,  // complete, waiting to be put in place
        kCommitted, // in place under its name
        kFailed,    // see failed_step(); nothing of it is left
    };

    OutputFile() = default;
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;
    ~OutputFile() { discard(); }

    // Starts the output. The name is walked one part at a time (see walk_path), and
    // everything after is done relative to the folder found. A regular file, new or
    // replacing one, is written into a temporary beside its final place (nameless where
    // the file system allows it, a hidden ".NAME.XXXXXX" otherwise); a character or
    // block device is written directly. False when the output cannot be started: a
    // FIFO, socket or directory at the name, a file this user may not open for writing,
    // a link that may not be followed, another user's file in a shared folder (see
    // may_take_over), one of the files never_replace (the run's inputs), a folder where no file can be made.
    // new_mode: the permission bits asked of the system for a file that did not exist;
    // the umask or the folder's default access control list has the last word, as for
    // any new file there. A file that replaces another takes, once its data is written,
    // its bits but set-user-ID and set-group-ID, its owner and group where permitted,
    // its access control list and other extended attributes but a file capability.
    bool open(const std::string &name, LinkPolicy links, mode_t new_mode, std::span<const FileId> never_replace = {});

    // Writes at an offset from the start of the file. After a failed write nothing more
    // is written and finish() reports the failure.
    void write(uint64_t offset, const uint8_t *data, size_t size);

    // Ends the writing. A file that will replace another takes the old file's attributes
    // and has its data put on stable storage, so that a crash leaves the old file or
    // the new one, never an empty one. False when a write or the sync failed; the output
    // is then discarded.
    bool finish();

    // Puts a finished output in place: a set of one (see commit_outputs).
    bool commit();

    // Drops the output: the temporary goes, the name keeps what it held.
    void discard();

    State state() const { return state_; }
    OutputStep failed_step() const { return failed_step_; }
    // Why it failed, as the system told it (or an own reason); see tell_reason().
    FailureReason failure_reason() const { return reason_; }
    const std::string &name() const { return name_; }

  private:
    // How the output stands while its set is put in place, so that it can be taken back
    // or completed.
    enum class Placed {
        kNothing,    // a device, written directly, or not reached
        kLinked,     // its name was free: the new file was given it
        kExchanged,  // swapped with the old file, which now has the hidden name
        kSecondName, // the old file has a second name, aside; the name still holds it
        kAside,      // the old file is under aside alone; the name holds the new file, or nothing
    };

    // The steps of putting it in place, which OutputSet takes each output of a set
    // through (output_place.cpp).
    friend class OutputSet;
    bool waits_to_be_placed() const { return state_ == State::kFinished && !device_; }
    int folder() const { return target_.folder; }
    const std::string &hidden() const { return hidden_; }
    // Puts it in place; false (errno set, or why) when it cannot be.
    bool place(FailureReason &why);
    bool take_free_name(FailureReason &why);
    bool replace_old(const platform::Stat &old);
    bool rename_over_old(const platform::Stat &old);
    // Closes the new file; false on a delayed write error.
    bool close_new();
    // Takes it back out of place: the old file stands again under the name (or the name is
    // free again), or, where that fails, stays under a name no run removes, and is said.
    void take_back();
    void keep_old(std::string &left);
    // Ends a set that failed, this output the one that failed (why: unless it knew why).
    void failed_to_commit(FailureReason why);
    // Ends a set that is in place: the old file goes.
    void drop_old();

    // Ends the output as failed at step, for the reason in errno unless own says otherwise.
    bool fail(OutputStep step, OwnReason own = OwnReason::kNone);

    std::string name_;   // as given
    WalkedPath target_;  // where the file ends up: its folder, held open, and its name there
    std::string hidden_; // the temporary's name in that folder, while it has one
    int fd_ = -1;
    int old_fd_ = -1;       // the file it replaces, open for writing, for its attributes
    bool device_ = false;   // written directly, nothing to put in place
    bool replaces_ = false; // a regular file stood at the target when the output was started
    FileId examined_;       // what stood at the target then (nothing known: the name was free)
    bool synced_ = false;   // its data is on stable storage
    State state_ = State::kNotWanted;
    OutputStep failed_step_ = OutputStep::kNone;
    FailureReason reason_;
    Placed placed_ = Placed::kNothing;
    std::string aside_;  // the old file's second or kept name, while placed_ says it has one
    FileId placed_file_; // the new file, as put in place
};

// Puts finished outputs in place as one set: afterwards their names hold either all the
// new files or all that stood there before, for every failure the run lives through
// (an error, a refused exchange, a signal that can be caught, which is held meanwhile).
// Runs of these programs that put outputs in place in the same folders take turns (a
// lock on each folder), and the temporaries dead runs left there go first. A file that
// replaces another is swapped in, and swapped back should a later one fail; a name that
// had no file has it removed again; only what stood at a name when its output was
// started is replaced. An old file that cannot be put back under its name is kept under
// "NAME.anterior-XXXXXX", which no later run removes, and a line on standard error says
// where. Killed outright meanwhile (SIGKILL, a power cut), a run leaves each name whole,
// the old file or the new one, and the set may mix the two (where the file system has no
// hard links, the old file may stand under its kept name instead). Returns -1 when all
// are in place; otherwise the index of the output that failed (its step is kCommit), and
// every output is discarded.
int commit_outputs(std::span<OutputFile *const> outputs);

// Writes all bytes at offset of the open file fd; false on any error.
bool write_all_at(int fd, uint64_t offset, const uint8_t *data, size_t length);

} // namespace tagcore
