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
std::string report_json(const JoinReport &report, int status);

// The document of a refused run: status, error_code, and error (the refusal's message,
// then the usage text where the text mode shows it); and the warnings that refused a
// run under --strict, when there are any.
std::string refusal_json(const tagcore::Refusal &refusal, const std::string &usage,
                         const std::vector<Warning> &warnings = {});

} // namespace tagjoin
