// SPDX-License-Identifier: GPL-2.0-or-later
// Putting a set of finished outputs in place as one: each folder locked, the signals
// held, what dead runs left removed, each output put in place, and everything taken
// back, by one way, should one of them fail.
#include "tagcore/output/output_set.hpp"

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "tagcore/output/leftovers.hpp"
#include "tagcore/platform/file_id.hpp"
#include "tagcore/platform/platform.hpp"
#include "tagcore/platform/signal_block.hpp"

namespace tagcore {

int commit_outputs(std::span<OutputFile *const> outputs) { return OutputSet(outputs).commit(); }

int OutputSet::commit() {
    if (!distinct() || !lock()) return roll_back();
    const SignalBlock held;
    if (!sweep() || !place() || !close()) return roll_back();
    drop_old();
    return -1;
}

bool OutputSet::fail(size_t output, FailureReason why) {
    failed_ = static_cast<int>(output);
    why_ = why;
    return false;
}

// Two outputs that would end up as one file (one name given twice, or two names of one
// folder): the later one takes the failure, and none is put in place.
bool OutputSet::distinct() {
    std::vector<std::pair<FileId, const std::string *>> targets;
    for (size_t i = 0; i < outputs_.size(); ++i) {
        if (!outputs_[i]->waits_to_be_placed()) continue;
        platform::Stat folder;
        if (platform::fstat(outputs_[i]->folder(), &folder) != 0) return fail(i, {errno, OwnReason::kNone});
        const FileId id{static_cast<uint64_t>(folder.st_dev), static_cast<uint64_t>(folder.st_ino), true};
        const std::string &base = outputs_[i]->target_.base;
        for (const auto &[other, other_base] : targets)
            if (other.is(id.dev, id.ino) && *other_base == base) return fail(i, {0, OwnReason::kTwice});
        targets.emplace_back(id, &base);
    }
    return true;
}

// Another run kept a folder locked for the whole wait, or its lock failed: nothing is
// put in place, and the output in that folder takes the failure.
bool OutputSet::lock() {
    for (size_t i = 0; i < outputs_.size(); ++i) {
        if (!outputs_[i]->waits_to_be_placed()) continue;
        folders_.push_back({outputs_[i]->folder(), shown_folder(outputs_[i]->name())});
        of_output_.push_back(i);
    }
    locks_.emplace(folders_);
    if (locks_->failed() >= 0) return fail(of_output_[static_cast<size_t>(locks_->failed())], locks_->failure());
    return true;
}

// What dead runs left in each folder, removed; this run's own hidden names, in any
// folder, passed over.
bool OutputSet::sweep() {
    std::vector<std::string> mine;
    for (const OutputFile *out : outputs_)
        if (!out->hidden().empty()) mine.push_back(out->hidden());
    for (size_t f = 0; f < folders_.size(); ++f) {
        const FolderState state = locks_->state(f);
        if (state == FolderState::kRepeated || state == FolderState::kUnreadable) continue;
        if (!remove_leftovers(folders_[f].fd, folders_[f].name, state == FolderState::kLocked, mine))
            return fail(of_output_[f], {errno, OwnReason::kNone});
    }
    return true;
}

bool OutputSet::place() {
    for (size_t i = 0; i < outputs_.size(); ++i) {
        OutputFile &out = *outputs_[i];
        if (out.state() != OutputFile::State::kFinished) return fail(i, {});
        FailureReason why;
        if (!out.place(why)) return fail(i, why.known() ? why : FailureReason{errno, OwnReason::kNone});
    }
    return true;
}

// The new files are closed only now: a delayed write error still takes the set back.
bool OutputSet::close() {
    for (size_t i = 0; i < outputs_.size(); ++i)
        if (!outputs_[i]->close_new()) return fail(i, {errno, OwnReason::kNone});
    return true;
}

// The one way back: every output taken out of place, last first, and discarded; the
// failed one takes the step and the reason.
int OutputSet::roll_back() {
    // The new files are closed first: a system that cannot rename over an open file
    // (Windows) could not put an old one back over them.
    for (OutputFile *out : outputs_) out->close_new();
    for (size_t i = outputs_.size(); i-- > 0;) outputs_[i]->take_back();
    for (OutputFile *out : outputs_) out->discard();
    outputs_[static_cast<size_t>(failed_)]->failed_to_commit(why_);
    return failed_;
}

void OutputSet::drop_old() {
    for (OutputFile *out : outputs_) out->drop_old();
}

} // namespace tagcore
