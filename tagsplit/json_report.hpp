// SPDX-License-Identifier: GPL-2.0-or-later
// The report as one JSON document (its schema: tagsplit-report.schema.json).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "tagcore/front.hpp"
#include "tagsplit/report.hpp"

namespace tagsplit {

// "YYYY-MM-DDTHH:MM:SSZ" of a count of seconds since 1970, in UTC; none where the
// host's time_t cannot hold it (a count past 2038 where time_t has 32 bits).
std::optional<std::string> iso_utc(int64_t seconds);

// How a run that read the image failed after its report: the code and the message.
struct RunError {
    tagcore::ErrorCode code;
    std::string message;
};

// The document of a run that read the image: status, error_code and error (when it
// failed), image, tag, checksums, rootfs, kernel, pieces, verdict and problems.
std::string report_json(const SplitReport &report, const std::optional<PiecesOutcome> &pieces, int status,
                        const std::optional<RunError> &error);

// The document of a refused run: status, error_code, error (the message alone) and the
// image's name when the command line gave one.
std::string refusal_json(const tagcore::Refusal &refusal, const std::string &image_name);

} // namespace tagsplit
