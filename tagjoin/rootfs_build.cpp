// SPDX-License-Identifier: GPL-2.0-or-later
// The root file system written from a tar.
#include "tagjoin/rootfs_build.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>

#include "tagcore/encode/stock_form.hpp"
#include "tagcore/encode/tar_reader.hpp"
#include "tagcore/encode/tree_fit.hpp"
#include "tagcore/format/tag_layout.hpp"
#include "tagcore/platform/environment.hpp"
#include "tagcore/platform/platform.hpp"
#include "tagcore/text/print.hpp"
#include "tagjoin/texts.hpp"

namespace tagjoin {

using namespace tagcore;

namespace {

// Threads beyond these add memory, not speed, for a router's root file system.
constexpr unsigned kMaxWriterThreads = 16;

// Every refusal made here ends the run with kExitRefused, carrying the given message and error
// code.
Refusal refused(std::string message, ErrorCode code) { return Refusal{std::move(message), false, kExitRefused, code}; }

// Maps the writer's error to the reason inserted as the first %s of kRootfsNotWritten. Several
// errors share one text: kPath, kName, kDevice and kFileSize all give kWritePath, kLinkTarget and
// kHardLink give kWriteLinkTarget, and kUids and kGids give kWriteOwners. kNone, and any value
// outside the switch, fall through to kWriteFailed.
const char *write_error_text(OldWriteError e) {
    switch (e) {
    case OldWriteError::kNone: break;
    case OldWriteError::kUnavailable: return text::kWriterUnavailable;
    case OldWriteError::kSettings: return text::kWriteSettings;
    case OldWriteError::kPath: return text::kWritePath;
    case OldWriteError::kTwice: return text::kWriteTwice;
    case OldWriteError::kLinkTarget: return text::kWriteLinkTarget;
    case OldWriteError::kHardLink: return text::kWriteLinkTarget;
    case OldWriteError::kName: return text::kWritePath;
    case OldWriteError::kTarget: return text::kWriteTarget;
    case OldWriteError::kDevice: return text::kWritePath;
    case OldWriteError::kFileSize: return text::kWritePath;
    case OldWriteError::kUids: return text::kWriteOwners;
    case OldWriteError::kGids: return text::kWriteOwners;
    case OldWriteError::kData: return text::kWriteData;
    case OldWriteError::kTooLarge: return text::kWriteTooLarge;
    case OldWriteError::kWrite: return text::kWriteFailed;
    }
    return text::kWriteFailed;
}

// The warning's line, with the entry's path.
std::string fit_text(const std::string &code, const char *path) {
    // Codes are compared as exact strings. Any code not listed here, extended attributes among
    // them, gets kTarExtendedAttributes.
    if (code == "tar_name_too_long") return format_text(text::kTarNameTooLong, path);
    if (code == "tar_owner_past_table") return format_text(text::kTarOwnerPastTable, path);
    if (code == "tar_file_too_large") return format_text(text::kTarFileTooLarge, path);
    if (code == "tar_device_number") return format_text(text::kTarDeviceNumber, path);
    if (code == "tar_follows_left_out") return format_text(text::kTarFollowsLeftOut, path);
    if (code == "tar_hard_link") return format_text(text::kTarHardLink, path);
    return format_text(text::kTarExtendedAttributes, path);
}

// A temporary file, nameless once made, in TMPDIR (or /tmp); -1 when none can be made.
int temporary_file() {
    const char *dir = std::getenv("TMPDIR");
    // A TMPDIR that is set but empty counts as unset.
    std::string name = std::string(dir && *dir ? dir : "/tmp") + "/tagjoin-rootfs-XXXXXX";
    // mkstemp fills in the XXXXXX of name in place. Unlinking at once leaves the file reachable
    // only through fd, so it disappears when fd is closed. On failure, fd is -1 and nothing is
    // unlinked.
    const int fd = ::mkstemp(name.data());
    if (fd >= 0) ::unlink(name.c_str());
    return fd;
}

std::optional<Refusal> form_from(const JoinSettings &s, OldFsSettings &form) {
    // Without --like, the form is the one named by --rootfs-format. The optional is dereferenced
    // unchecked, so the name must already have passed rootfs_format_known.
    if (s.like.empty()) {
        form = *form_named(s.rootfs_format);
        return std::nullopt;
    }
    InputFile stock;
    if (OpenStatus opened = open_input(s.like.c_str(), stock); opened != OpenStatus::kOk)
        return open_refusal<text::InputOpenTexts>(opened, s.like);
    // The file system is looked for just after the tag: offset kTagSize, length the image size
    // less the tag. An image no longer than the tag gives length 0 instead of a wrapped-around
    // size.
    const FsBytes fs{stock.fd, kTagSize, stock.size > kTagSize ? stock.size - kTagSize : 0};
    const std::optional<OldFsSettings> found = form_of(fs);
    if (!found) return refused(format_text(text::kStockUnsuitable, s.like.c_str()), ErrorCode::kStockUnsuitable);
    form = *found;
    return std::nullopt;
}

} // namespace

bool rootfs_format_known(const std::string &text) { return form_named(text).has_value(); }

std::optional<Refusal> build_rootfs(const JoinSettings &s, InputFile &built, std::vector<Warning> &warnings) {
    OldFsSettings form;
    if (auto refusal = form_from(s, form)) return refusal;
    // The creation time: SOURCE_DATE_EPOCH where given, for builds that repeat to the byte.
    const std::optional<uint64_t> epoch = environment_number("SOURCE_DATE_EPOCH");
    // The number, whether from the environment or the clock, is cut to 32 bits for the form.
    form.created = static_cast<uint32_t>(epoch ? *epoch : static_cast<uint64_t>(std::time(nullptr)));
    // The data blocks compressed on every usable processor (the same image on one).
    const unsigned processors = std::min(platform::usable_processors(), kMaxWriterThreads);
    // The count is capped at 16, so 32 processors give 16 threads; one processor gives 0.
    form.threads = processors > 1 ? processors : 0;
    const bool from_stdin = s.rootfs_tar == "-";
    // "-" reads the tar from descriptor 0, which this function never closes.
    const int tar = from_stdin ? 0 : platform::open(s.rootfs_tar.c_str(), O_RDONLY);
    if (tar < 0) return open_refusal<text::InputOpenTexts>(OpenStatus::kCannotOpen, s.rootfs_tar);
    built.fd = temporary_file();
    if (built.fd < 0) {
        if (!from_stdin) platform::close(tar);
        return refused(text::kWriteFailed, ErrorCode::kRootfsNotWritten);
    }
    FdTarget target(built.fd);
    OldSquashfsWriter writer(form, target);
    FittingSink fit(writer, form.major);
    // read_tar feeds each entry to the FittingSink, which passes to the writer what the form can
    // hold and keeps a warning for each entry it cannot.
    const TarResult read = read_tar(tar, fit);
    if (!from_stdin) platform::close(tar);
    // finish runs even after a failed read. The tar's error is checked first and takes precedence;
    // kSink, an error raised on the sink's side, is left for the writer's result to report.
    const OldWriteResult written = writer.finish();
    if (read.error != TarError::kNone && read.error != TarError::kSink)
        return refused(format_text(text::kTarUnreadable, s.rootfs_tar.c_str(), read.path.c_str()),
                       ErrorCode::kTarUnreadable);
    if (written.error != OldWriteError::kNone)
        return refused(format_text(text::kRootfsNotWritten, write_error_text(written.error), written.path.c_str()),
                       ErrorCode::kRootfsNotWritten);
    // The size is the writer's count, not a measure of the temporary file.
    built.size = written.size;
    built.mode = 0644;
    for (const FitWarning &w : fit.warnings())
        warnings.push_back(Warning{w.code, fit_text(w.code, w.path.c_str()), s.rootfs_tar});
    return std::nullopt;
}

} // namespace tagjoin
