// SPDX-License-Identifier: GPL-2.0-or-later
// What a run leaves should it be killed while it puts a set of outputs in place, and how
// the next run puts that right. Before its first exchange a run writes a record of the
// set into the folder (".tagtools-set.XXXXXX": for each output its name, the hidden name
// of its temporary, and which files are the new and the old one) and removes it after
// its last step. The record and every temporary are locked (flock) by their run for its
// lifetime, so a lock that can be taken means a run that is gone. The next run that puts
// outputs in place in that folder, holding the folder's lock, puts such a set back whole
// (all new where every new file is in place, else all old), removes what the dead run
// left, and says so on standard error.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace tagcore {

// One output of a set, in its folder.
struct RecordEntry {
    std::string name;     // the output's name in the folder
    std::string hidden;   // the hidden name of its temporary in the folder, or empty
    uint64_t new_ino = 0; // the new file
    uint64_t old_ino = 0; // the file it replaces; 0 when the name was free
};

// Marks a temporary as belonging to a live run: a lock held as long as fd is open. With
// hidden (its hidden name, where it has one), false (errno set) when another run took
// it for a dead run's before the lock was taken: the output must not go on with it.
bool hold_while_alive(int fd, int folder, const std::string &hidden);

// Puts right what dead runs left in folder (a descriptor; shown: its name for the
// messages): the sets of their records, then their temporaries named like one of names
// (".NAME.XXXXXX"), this user's only. Call with the folder locked and the signals held.
// One line on standard error for each set put back and for temporaries removed.
void recover_folder(int folder, const std::string &shown, const std::vector<std::string> &names);

// The record of a set being put in place in one folder, removed when it goes out of
// scope (or by remove()).
class SetRecord {
  public:
    SetRecord() = default;
    ~SetRecord() { remove(); }
    SetRecord(const SetRecord &) = delete;
    SetRecord &operator=(const SetRecord &) = delete;

    // Writes the record; synced (and the folder with it) when durable is set, as when the
    // set replaces files. False when it cannot be written (the set then goes on without).
    bool write(int folder, const std::vector<RecordEntry> &entries, bool durable);
    void remove();

  private:
    int folder_ = -1; // not owned
    std::string name_;
    int fd_ = -1;
};

// The record's contents for entries, and the entries read back from contents; false for
// anything not in the expected form. Exposed for the tests.
std::string record_text(const std::vector<RecordEntry> &entries);
bool parse_record(const std::string &text, std::vector<RecordEntry> &entries);

} // namespace tagcore
