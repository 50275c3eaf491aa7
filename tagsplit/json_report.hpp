// SPDX-License-Identifier: GPL-2.0-or-later
// The report as one JSON document (its schema: tagsplit-report.schema.json).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "tagcore/front/front.hpp"
#include "tagsplit/report.hpp"

namespace tagsplit {

// "YYYY-MM-DDTHH:MM:SSZ" of a count of seconds since 1970, in UTC; none where the
// host's time_t cannot hold it (a count past 2038 where time_t has 32 bits).
std::optional<std::string> iso_utc(int64_t seconds);

// The document of a run that read the image: status, error_code and error (when it
// failed), image, tag, checksums, rootfs, kernel, pieces, verdict and problems.
std::string report_json(const SplitReport &report, const std::optional<PiecesOutcome> &pieces, int status,
                        const std::optional<tagcore::RunError> &error);

// The error of a refused run's JSON document: the refusal's message alone, without the
// usage text the text mode may print behind it; a message of its own where the text mode
// shows the usage text alone.
std::string refusal_error(const tagcore::Refusal &refusal);

} // namespace tagsplit
