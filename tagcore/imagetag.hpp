// SPDX-License-Identifier: GPL-2.0-or-later
// The image tag core: layout, decimal fields, model profiles and checksum.
#pragma once

#include "tagcore/checksum.hpp"
#include "tagcore/checksum_coverage.hpp"
#include "tagcore/decimal_field.hpp"
#include "tagcore/exit_status.hpp"
#include "tagcore/model_profile.hpp"
#include "tagcore/tag_layout.hpp"
