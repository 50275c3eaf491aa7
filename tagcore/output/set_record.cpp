// SPDX-License-Identifier: GPL-2.0-or-later
// The record of a set being put in place, and the recovery of what a dead run left.
#include "tagcore/output/set_record.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "tagcore/output/failure_reason.hpp"
#include "tagcore/output/fileio.hpp"
#include "tagcore/output/platform.hpp"
#include "tagcore/output/temporary_names.hpp"
#include "tagcore/output/texts.hpp"
#include "tagcore/text/print.hpp"

namespace tagcore {

namespace {

// The record's name in the folder: the hidden name of "tagtools-set".
constexpr char kRecordStem[] = "tagtools-set";
constexpr char kRecordPrefix[] = ".tagtools-set.";
constexpr size_t kRandomLength = 6; // the XXXXXX of a hidden name
constexpr char kFirstLine[] = "tagtools set record 1";
constexpr size_t kMaxEntries = 8;
constexpr size_t kMaxRecordBytes = 8192; // far above what kMaxEntries names need
constexpr size_t kMaxName = 255;

std::string hex_of(const std::string &bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : bytes) {
        hex += kDigits[c >> 4];
        hex += kDigits[c & 15];
    }
    return hex;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// A name in the folder: not empty, no slash, no NUL, neither "." nor "..".
bool name_from_hex(const std::string &hex, std::string &name) {
    if (hex.empty() || hex.size() % 2 != 0 || hex.size() > 2 * kMaxName) return false;
    name.clear();
    for (size_t i = 0; i < hex.size(); i += 2) {
        const int high = hex_digit(hex[i]), low = hex_digit(hex[i + 1]);
        if (high < 0 || low < 0) return false;
        const char c = static_cast<char>(high * 16 + low);
        if (c == '/' || c == '\0') return false;
        name += c;
    }
    return name != "." && name != "..";
}

bool number_from(const std::string &text, ino_t &value) {
    if (text.empty() || text.size() > 20 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    errno = 0;
    const unsigned long long n = std::strtoull(text.c_str(), nullptr, 10);
    if (errno != 0 || static_cast<unsigned long long>(static_cast<ino_t>(n)) != n) return false;
    value = static_cast<ino_t>(n);
    return true;
}

// The words of a line separated by single blanks.
std::vector<std::string> words_of(const std::string &line) {
    std::vector<std::string> words;
    size_t from = 0;
    for (;;) {
        const size_t blank = line.find(' ', from);
        words.push_back(line.substr(from, blank - from));
        if (blank == std::string::npos) return words;
        from = blank + 1;
    }
}

// Whether the name stands for inode ino in folder (a link is not followed: it may be the
// old file at a piece name).
bool holds(int folder, const std::string &name, ino_t ino) {
    struct stat st;
    return ino != 0 && !name.empty() && ::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
           !S_ISDIR(st.st_mode) && st.st_ino == ino;
}

bool is_free(int folder, const std::string &name) {
    struct stat st;
    return ::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
}

// A file of this user (or root's, for a record) that nobody holds locked: opened without
// following links or waiting, checked, then its lock tried. -1 when it is not one.
int open_unlocked(int folder, const std::string &name, bool root_too, struct stat &st) {
    const int fd = ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    const uid_t me = ::geteuid();
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !(st.st_uid == me || (root_too && st.st_uid == 0)) ||
        ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Removes a leftover name when it holds one of the set's files (a or b).
void drop_if_holds(int folder, const std::string &name, ino_t a, ino_t b) {
    if (holds(folder, name, a) || holds(folder, name, b)) ::unlinkat(folder, name.c_str(), 0);
}

// Puts one output of a dead set back to its old file. False when that cannot be done
// (its name holds a file that is neither, or the old file is nowhere).
bool put_back_old(int folder, const RecordEntry &e) {
    const std::string &name = e.name;
    const std::string &hidden = e.hidden;
    const std::string backup = hidden.empty() ? "" : hidden + ".old";
    const bool has_new = holds(folder, name, e.new_ino);
    if (!has_new && !holds(folder, name, e.old_ino) && !is_free(folder, name)) return false; // another file since
    if (e.old_ino == 0) {
        if (has_new) ::unlinkat(folder, name.c_str(), 0);
    } else if (!holds(folder, name, e.old_ino)) {
        const std::string from = holds(folder, hidden, e.old_ino)   ? hidden
                                 : holds(folder, backup, e.old_ino) ? backup
                                                                    : "";
        if (from.empty()) return false;
        const bool swapped = has_new && platform::exchange(folder, from.c_str(), name.c_str());
        if (!swapped && ::renameat(folder, from.c_str(), folder, name.c_str()) != 0) return false;
    }
    // What is left: the new file under a hidden name, second names of the old one.
    const ino_t old_kept = holds(folder, name, e.old_ino) ? e.old_ino : 0;
    if (!hidden.empty()) drop_if_holds(folder, hidden, e.new_ino, old_kept);
    if (!backup.empty()) drop_if_holds(folder, backup, e.new_ino, old_kept);
    return true;
}

// The new file stands under every name: only the old files and second names go.
void keep_new(int folder, const RecordEntry &e) {
    if (e.hidden.empty()) return;
    drop_if_holds(folder, e.hidden, e.old_ino, e.new_ino);
    drop_if_holds(folder, e.hidden + ".old", e.old_ino, e.new_ino);
}

// Puts the set of a dead run's record back whole; false when some of it could not be.
bool recover_set(int folder, const std::string &shown, const std::vector<RecordEntry> &entries) {
    bool all_new = true;
    for (const RecordEntry &e : entries) all_new = all_new && holds(folder, e.name, e.new_ino);
    bool whole = true;
    for (const RecordEntry &e : entries) {
        if (all_new)
            keep_new(folder, e);
        else
            whole = put_back_old(folder, e) && whole;
    }
    tell(shown, "%s",
         !whole    ? output_text::kSetNotRestored
         : all_new ? output_text::kSetKeptNew
                   : output_text::kSetRestoredOld);
    return whole;
}

// Reads a record of at most kMaxRecordBytes from fd.
bool read_record(int fd, const struct stat &st, std::vector<RecordEntry> &entries) {
    if (st.st_size <= 0 || static_cast<uint64_t>(st.st_size) > kMaxRecordBytes) return false;
    std::string text(static_cast<size_t>(st.st_size), '\0');
    if (read_at(fd, 0, reinterpret_cast<uint8_t *>(text.data()), text.size()) != text.size()) return false;
    return parse_record(text, entries);
}

bool is_random_part(const std::string &text) {
    if (text.size() != kRandomLength) return false;
    for (char c : text)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

// Whether entry is the hidden name of a temporary for one of names: ".NAME.XXXXXX", NAME
// cut as temporary names cut it.
bool temporary_of(const std::string &entry, const std::vector<std::string> &stems) {
    if (entry.size() < 2 + kRandomLength || entry[0] != '.') return false;
    const size_t dot = entry.size() - kRandomLength - 1;
    if (entry[dot] != '.' || !is_random_part(entry.substr(dot + 1))) return false;
    const std::string stem = entry.substr(1, dot - 1);
    for (const std::string &s : stems)
        if (s == stem) return true;
    return false;
}

} // namespace

bool hold_while_alive(int fd, int folder, const std::string &hidden) {
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return errno != EWOULDBLOCK; // held: another run is removing it
    if (hidden.empty()) return true;
    // Between its creation and the lock, another run may have taken it for a dead run's.
    struct stat mine, named;
    if (::fstat(fd, &mine) == 0 && ::fstatat(folder, hidden.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        mine.st_ino == named.st_ino && mine.st_dev == named.st_dev)
        return true;
    errno = ENOENT;
    return false;
}

std::string record_text(const std::vector<RecordEntry> &entries) {
    std::string text = std::string(kFirstLine) + "\n" + std::to_string(entries.size()) + "\n";
    for (const RecordEntry &e : entries)
        text += std::to_string(e.new_ino) + " " + std::to_string(e.old_ino) + " " +
                (e.hidden.empty() ? "-" : hex_of(e.hidden)) + " " + hex_of(e.name) + "\n";
    return text + "end\n";
}

bool parse_record(const std::string &text, std::vector<RecordEntry> &entries) {
    entries.clear();
    if (text.size() > kMaxRecordBytes || text.empty() || text.back() != '\n') return false;
    std::vector<std::string> lines;
    for (size_t from = 0; from < text.size();) {
        const size_t end = text.find('\n', from);
        lines.push_back(text.substr(from, end - from));
        from = end + 1;
    }
    if (lines.size() < 3 || lines[0] != kFirstLine || lines.back() != "end") return false;
    ino_t count = 0;
    if (!number_from(lines[1], count) || count == 0 || count > kMaxEntries || lines.size() != count + 3) return false;
    for (size_t i = 2; i < lines.size() - 1; ++i) {
        const std::vector<std::string> words = words_of(lines[i]);
        RecordEntry e;
        if (words.size() != 4 || !number_from(words[0], e.new_ino) || !number_from(words[1], e.old_ino) ||
            e.new_ino == 0 || !name_from_hex(words[3], e.name))
            return false;
        if (words[2] != "-" && (!name_from_hex(words[2], e.hidden) || e.hidden[0] != '.')) return false;
        entries.push_back(e);
    }
    return true;
}

void recover_folder(int folder, const std::string &shown, const std::vector<std::string> &names) {
    const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) return;
    DIR *dir = ::fdopendir(listing);
    if (!dir) {
        ::close(listing);
        return;
    }
    std::vector<std::string> records, temporaries;
    std::vector<std::string> stems;
    for (const std::string &n : names) stems.push_back(hidden_stem(n));
    while (const struct dirent *d = ::readdir(dir)) {
        const std::string entry = d->d_name;
        if (entry.size() == sizeof kRecordPrefix - 1 + kRandomLength && entry.starts_with(kRecordPrefix))
            records.push_back(entry);
        else if (temporary_of(entry, stems))
            temporaries.push_back(entry);
    }
    ::closedir(dir);
    // Sets first: the hidden names of a set may hold old files, which must not go as
    // temporaries. A record that cannot be used keeps every temporary where it is.
    bool settled = true;
    for (const std::string &r : records) {
        struct stat st;
        const int fd = open_unlocked(folder, r, true, st);
        if (fd < 0) {
            settled = false; // a live run's, or not one to trust
            continue;
        }
        std::vector<RecordEntry> entries;
        if (read_record(fd, st, entries) && recover_set(folder, shown, entries))
            ::unlinkat(folder, r.c_str(), 0);
        else
            settled = false;
        ::close(fd);
    }
    if (!settled) return;
    int removed = 0;
    for (const std::string &t : temporaries) {
        struct stat st;
        const int fd = open_unlocked(folder, t, false, st);
        if (fd < 0) continue; // a live run's, or not this user's
        if (::unlinkat(folder, t.c_str(), 0) == 0) ++removed;
        ::close(fd);
    }
    if (removed > 0) tell(shown, output_text::kTemporariesRemoved, removed);
}

bool SetRecord::write(int folder, const std::vector<RecordEntry> &entries, bool durable) {
    remove();
    folder_ = folder;
    // Written and removed while the commit holds the signals: no clean-up handler for it.
    fd_ = create_hidden(folder, kRecordStem, 0600, name_, OnSignal::kKeep);
    if (fd_ < 0) return false;
    (void)::flock(fd_, LOCK_EX | LOCK_NB); // made with the folder locked: nobody looks meanwhile
    const std::string text = record_text(entries);
    bool ok = write_all_at(fd_, 0, reinterpret_cast<const uint8_t *>(text.data()), text.size());
    if (ok && durable) {
        ok = platform::sync_data(fd_);
        const int dir = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            ok = ok && ::fsync(dir) == 0;
            ::close(dir);
        }
    }
    if (!ok) remove();
    return ok;
}

void SetRecord::remove() {
    if (folder_ >= 0) remove_hidden(folder_, name_);
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

} // namespace tagcore
