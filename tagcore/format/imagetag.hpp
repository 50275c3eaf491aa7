// SPDX-License-Identifier: GPL-2.0-or-later
// The image format: tag layout, decimal fields, model profiles and checksum. Everything
// in tagcore/format/ is plain functions over bytes: no file access, no printing (the
// test format_boundary, tests/format_boundary.cmake, checks the library's symbols).
#pragma once

#include "tagcore/format/checksum.hpp"
#include "tagcore/format/checksum_coverage.hpp"
#include "tagcore/format/decimal_field.hpp"
#include "tagcore/format/model_profile.hpp"
#include "tagcore/format/tag_layout.hpp"
