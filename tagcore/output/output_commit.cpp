// SPDX-License-Identifier: GPL-2.0-or-later
// Putting a set of finished outputs in place as one: each folder locked, the signals
// held, each file swapped in (or linked where its name was free), and everything taken
// back should one of them fail.
#include <algorithm>
#include <cerrno>
#include <list>
#include <vector>

#include "tagcore/output/failure_reason.hpp"
#include "tagcore/output/folder_lock.hpp"
#include "tagcore/output/output_file.hpp"
#include "tagcore/output/platform.hpp"
#include "tagcore/output/set_record.hpp"
#include "tagcore/output/signal_cleanup.hpp"
#include "tagcore/output/temporary_names.hpp"

namespace tagcore {

namespace {

bool unsupported(int error) { return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == ENOTSUP; }

// How an output was put in place, so that it can be taken back or completed.
struct Placed {
    enum class How {
        kNothing,    // a device, written directly
        kLinked,     // its name was free: the new file was given it
        kExchanged,  // swapped with the old file, which now has the hidden name
        kBackedUp,   // the old file kept under a second name (backup), the new renamed over
        kMovedAside, // the old file renamed to backup, the new renamed in
    } how = How::kNothing;
    std::string backup;
    uint64_t dev = 0; // the new file
    uint64_t ino = 0;
};

// Old files kept under "<hidden>.old" while the set is put in place, where the file
// system cannot exchange two names.
std::string backup_name(const std::string &hidden) { return hidden + ".old"; }

// In a sticky folder only the owner of a file, the owner of the folder (or a process
// that may act as any owner) may rename over it.
bool may_replace(int target_folder, const platform::Stat &st) {
    platform::Stat folder;
    if (platform::fstat(target_folder, &folder) != 0) return false;
    const uid_t me = platform::geteuid();
    if ((folder.st_mode & S_ISVTX) == 0 || me == 0 || st.st_uid == me || folder.st_uid == me) return true;
    errno = EPERM;
    return false;
}

// An output as place() sees it: its folder, its name and hidden name there, the new file.
struct Access {
    int folder;
    const std::string &target;
    std::string &hidden;
    int fd;
    bool &synced;
};

bool place(Access out, Placed &placed) {
    platform::Stat fresh;
    if (platform::fstat(out.fd, &fresh) != 0) return false;
    placed.dev = fresh.st_dev;
    placed.ino = fresh.st_ino;
    const int folder = out.folder;
    const char *const target = out.target.c_str();
    platform::Stat st;
    if (platform::fstatat(folder, target, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) return false;
        // The name is free: the new file takes it, and no hidden name is left over.
        const bool linked = out.hidden.empty() ? platform::link_nameless(out.fd, folder, target)
                                               : platform::rename_no_replace(folder, out.hidden.c_str(), target);
        if (!linked) return false;
        release_hidden(folder, out.hidden);
        placed.how = Placed::How::kLinked;
        return true;
    }
    if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) return false;
    // It replaces a file: its data reaches the disk before it takes the name.
    if (!out.synced && !platform::sync_data(out.fd)) return false;
    out.synced = true;
    if (out.hidden.empty() && !link_hidden(out.fd, folder, out.target, out.hidden)) return false;
    if (platform::exchange(folder, out.hidden.c_str(), target)) {
        placed.how = Placed::How::kExchanged;
        return true;
    }
    if (!unsupported(errno)) return false;
    // No exchange here: keep the old file under a second name, then rename the new one
    // over it; where the file system has no hard links, move the old one aside first.
    // Neither is tried where the name may not be replaced, so that no second name is
    // left that this user could not remove again.
    if (!may_replace(folder, st)) return false;
    placed.backup = backup_name(out.hidden);
    const char *const backup = placed.backup.c_str();
    if (platform::linkat(folder, target, folder, backup, 0) == 0) {
        if (platform::renameat(folder, out.hidden.c_str(), folder, target) != 0) {
            platform::unlinkat(folder, backup, 0);
            return false;
        }
        placed.how = Placed::How::kBackedUp;
    } else {
        if (errno == EEXIST || platform::renameat(folder, target, folder, backup) != 0) return false;
        if (platform::renameat(folder, out.hidden.c_str(), folder, target) != 0) {
            platform::renameat(folder, backup, folder, target);
            return false;
        }
        placed.how = Placed::How::kMovedAside;
    }
    release_hidden(folder, out.hidden); // the new file has left it; nothing stands there now
    return true;
}

// Takes an output back out of place: the old file stands again under the name (or the
// name is free again), and the new one is left to be discarded.
void take_back(int folder, const std::string &target, std::string &hidden, const Placed &placed,
               const std::string &shown) {
    switch (placed.how) {
    case Placed::How::kNothing: break;
    case Placed::How::kLinked: {
        platform::Stat st;
        if (platform::fstatat(folder, target.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_dev == placed.dev &&
            st.st_ino == placed.ino)
            platform::unlinkat(folder, target.c_str(), 0);
        break;
    }
    case Placed::How::kExchanged:
        // Should the swap back fail, the hidden name still holds the old file: kept, not discarded.
        if (!platform::exchange(folder, hidden.c_str(), target.c_str())) {
            tell_left_behind(shown, hidden, true);
            release_hidden(folder, hidden);
        }
        break;
    case Placed::How::kBackedUp:
    case Placed::How::kMovedAside:
        if (platform::renameat(folder, placed.backup.c_str(), folder, target.c_str()) != 0)
            tell_left_behind(shown, placed.backup, true);
        break;
    }
}

// Drops the old file once the whole set is in place.
void drop_old(int folder, std::string &hidden, const Placed &placed) {
    switch (placed.how) {
    case Placed::How::kExchanged: remove_hidden(folder, hidden); break;
    case Placed::How::kBackedUp:
    case Placed::How::kMovedAside: platform::unlinkat(folder, placed.backup.c_str(), 0); break;
    default: break;
    }
}

// The folder of a name as the user gave it, for messages.
std::string shown_folder(const std::string &name) {
    size_t slash = name.size();
    while (slash > 0 && !platform::is_separator(name[slash - 1])) --slash;
    if (slash == 0) return ".";
    return slash == 1 ? name.substr(0, 1) : name.substr(0, slash - 1);
}

// The outputs of a set that lie in one folder, as its record lists them.
struct FolderSet {
    int folder;
    uint64_t dev;
    uint64_t ino;
    std::string shown;
    std::vector<std::string> names;
    std::vector<RecordEntry> entries;
    bool replaces = false;
};

// The folder's set that an output belongs to, made when it is the first there.
FolderSet &set_of(std::vector<FolderSet> &sets, int folder, const std::string &name) {
    platform::Stat st{};
    platform::fstat(folder, &st);
    auto set = std::find_if(sets.begin(), sets.end(),
                            [&](const FolderSet &f) { return f.dev == st.st_dev && f.ino == st.st_ino; });
    if (set == sets.end())
        set = sets.insert(sets.end(), FolderSet{folder, st.st_dev, st.st_ino, shown_folder(name), {}, {}, false});
    return *set;
}

// Adds an output to the record of its folder. A file it replaces gets its hidden name
// now (place() would give it one anyway), so that the record can name where the old
// file will be.
void add_to_record(FolderSet &set, const std::string &target, std::string &hidden, int fd) {
    RecordEntry entry{target, {}, 0, 0};
    platform::Stat st;
    if (platform::fstatat(set.folder, target.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        entry.old_ino = st.st_ino;
        set.replaces = true;
        if (hidden.empty()) (void)link_hidden(fd, set.folder, target, hidden);
    }
    if (platform::fstat(fd, &st) == 0) entry.new_ino = st.st_ino;
    entry.hidden = hidden;
    set.entries.push_back(entry);
}

// One new file that replaces nothing takes its name in one step: a run ended at any
// moment leaves it whole or absent (its hidden name, if any, is a temporary that the
// next run removes), so such a folder's set has nothing a record could put right.
bool needs_record(const FolderSet &set) { return set.replaces || set.entries.size() > 1; }

} // namespace

int commit_outputs(std::span<OutputFile *const> outputs) {
    std::vector<FolderToLock> folders;
    std::vector<size_t> of_output; // the output each folder is that of
    for (size_t i = 0; i < outputs.size(); ++i) {
        const OutputFile &out = *outputs[i];
        if (out.state_ != OutputFile::State::kFinished || out.device_) continue;
        folders.push_back({out.target_.folder, shown_folder(out.name_)});
        of_output.push_back(i);
    }
    const FolderLocks locks(folders);
    if (locks.busy() >= 0) {
        // Another run kept a folder locked for the whole wait: nothing is put in place, and
        // the output in that folder takes the failure.
        const size_t failed = of_output[static_cast<size_t>(locks.busy())];
        for (OutputFile *out : outputs) out->discard();
        outputs[failed]->failed_step_ = OutputStep::kCommit;
        outputs[failed]->reason_ = {0, OwnReason::kFolderBusy};
        return static_cast<int>(failed);
    }
    const SignalBlock held;

    // What dead runs left in these folders is put right first; then this set is recorded.
    std::vector<FolderSet> sets;
    for (size_t i : of_output)
        set_of(sets, outputs[i]->target_.folder, outputs[i]->name_).names.push_back(outputs[i]->target_.base);
    for (const FolderSet &set : sets) recover_folder(set.folder, set.shown, set.names);
    for (size_t i : of_output) {
        OutputFile &out = *outputs[i];
        add_to_record(set_of(sets, out.target_.folder, out.name_), out.target_.base, out.hidden_, out.fd_);
    }
    std::list<SetRecord> records;
    for (const FolderSet &set : sets)
        if (needs_record(set)) records.emplace_back().write(set.folder, set.entries, set.replaces);

    std::vector<Placed> placed(outputs.size());
    int failed = -1;
    int error = 0; // why it failed
    for (size_t i = 0; i < outputs.size() && failed < 0; ++i) {
        OutputFile &out = *outputs[i];
        if (out.state_ != OutputFile::State::kFinished) {
            failed = static_cast<int>(i);
        } else if (!out.device_ &&
                   !place({out.target_.folder, out.target_.base, out.hidden_, out.fd_, out.synced_}, placed[i])) {
            failed = static_cast<int>(i);
            error = errno;
        }
    }
    // The descriptors are closed only now: a delayed write error still takes the set back.
    for (size_t i = 0; i < outputs.size() && failed < 0; ++i) {
        OutputFile &out = *outputs[i];
        if (out.fd_ < 0) continue;
        const int fd = out.fd_;
        out.fd_ = -1;
        if (platform::close(fd) != 0) {
            failed = static_cast<int>(i);
            error = errno;
        }
    }
    if (failed >= 0) {
        // The new files are closed first: a system that cannot rename over an open file
        // (Windows) could not put an old one back over them.
        for (OutputFile *out : outputs) {
            if (out->fd_ >= 0) platform::close(out->fd_);
            out->fd_ = -1;
        }
        for (size_t i = outputs.size(); i-- > 0;)
            take_back(outputs[i]->target_.folder, outputs[i]->target_.base, outputs[i]->hidden_, placed[i],
                      outputs[i]->name_);
        for (OutputFile *out : outputs) out->discard();
        OutputFile &out = *outputs[static_cast<size_t>(failed)];
        out.failed_step_ = OutputStep::kCommit;
        if (!out.reason_.known()) out.reason_ = {error, OwnReason::kNone};
        return failed;
    }
    for (size_t i = 0; i < outputs.size(); ++i) {
        drop_old(outputs[i]->target_.folder, outputs[i]->hidden_, placed[i]);
        outputs[i]->state_ = OutputFile::State::kCommitted;
    }
    return -1;
}

} // namespace tagcore
