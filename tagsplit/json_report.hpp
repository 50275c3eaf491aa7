// SPDX-License-Identifier: GPL-2.0-or-later
// The report as one JSON document (its schema: tagsplit-report.schema.json).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "tagsplit/report.hpp"

namespace tagsplit {

// "YYYY-MM-DDTHH:MM:SSZ" of a signed 32-bit count of seconds since 1970, in UTC.
std::string iso_utc(int32_t seconds);

// The document of a run that read the image: status, error (when not empty), image,
// tag, checksums, rootfs, kernel and pieces.
std::string report_json(const SplitReport &report, const std::optional<PiecesOutcome> &pieces, int status,
                        const std::string &error);

// The document of a refused run: status and error only.
std::string refusal_json(int status, const std::string &error);

} // namespace tagsplit
