// SPDX-License-Identifier: GPL-2.0-or-later
// How the pieces of an image are named.
#include "tagcore/piece_names.hpp"

#include <algorithm>
#include <string_view>

#include "tagcore/decimal_field.hpp"

namespace tagcore {

std::string piece_name(const std::string &base, const char *word) { return base + "-" + word; }

OutputNames derive_output_names(const TagBytes &tag, const ModelProfile &profile) {
    const std::string_view version = field_text(tag, kVersionText);
    const std::string model = profile.modelName;
    const std::string main_ending = piece_name("", kMainWord);
    constexpr size_t kPrefixChecked = kModelPrefixCompared; // "HG55": the model digit is not compared
    const bool qualifies = version.size() >= kPrefixChecked + main_ending.size() &&
                           version.substr(0, kPrefixChecked) == model.substr(0, kPrefixChecked) &&
                           version.ends_with(main_ending);
    if (!qualifies)
        return {piece_name(model, kHeaderWord), piece_name(model, kRootfsWord), piece_name(model, kKernelWord)};
    std::string middle(version.substr(kPrefixChecked, version.size() - kPrefixChecked - main_ending.size()));
    std::replace(middle.begin(), middle.end(), '/', '_');
    const std::string base = piece_name(model, middle.c_str());
    OutputNames names{piece_name(base, kHeaderWord), piece_name(base, kRootfsWord), piece_name(base, kKernelWord)};
    OutputNames cut{names.header.substr(0, kMaxPieceName), names.rootfs.substr(0, kMaxPieceName),
                    names.kernel.substr(0, kMaxPieceName)};
    // The three endings differ from their second character on; a cut that leaves less
    // would send all three pieces to one file.
    if (cut.header == cut.rootfs) return names;
    return cut;
}

} // namespace tagcore
