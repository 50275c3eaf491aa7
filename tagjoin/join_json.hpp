// SPDX-License-Identifier: GPL-2.0-or-later
// The builder's report as one JSON document (its schema: tagjoin-report.schema.json).
#pragma once

#include <string>
#include <vector>

#include "tagcore/front/front.hpp"
#include "tagjoin/join_report.hpp"

namespace tagjoin {

// The document of a run that planned its image: status, error_code and error when the
// output failed, mode, output, version_text, rootfs, kernel, checksums, warnings.
std::string report_json(const JoinReport &report, const JoinOutcome &outcome, int status);

// The error of a refused run's JSON document: all the text mode prints for it, the
// refusal's message, then the usage text where the text mode shows it.
std::string refusal_error(const tagcore::Refusal &refusal, const std::string &usage);

// The document of a run that --strict refused for its warnings: status, error_code,
// error (the refusal's message) and the warnings.
std::string warnings_refusal_json(const tagcore::Refusal &refusal, const std::vector<Warning> &warnings);

} // namespace tagjoin
