// Where the header, root file system and kernel pieces lie, and the files they go to.
#include "tagsplit/split_plan.hpp"

#include <algorithm>
#include <cstdio>

#include "tagsplit/texts.hpp"

namespace tagsplit {

using namespace tagcore;

SplitPlan decide_split(uint64_t signature, uint32_t rootfs_length, uint32_t kernel_length) {
    const int64_t signed_kernel_length = static_cast<int32_t>(kernel_length);
    if (signed_kernel_length > static_cast<int64_t>(signature)) {
        // Root file system first: everything in front of the signature is header.
        return {{"HEADER", 0, signature},
                {"ROOTFS", signature, rootfs_length},
                {"KERNEL", signature + rootfs_length, kernel_length}};
    }
    return {{"HEADER", 0, kTagSize}, {"ROOTFS", signature, rootfs_length}, {"KERNEL", kTagSize, kernel_length}};
}

static std::string format_name(const char *model, const std::string *middle, const char *word) {
    char name[256];
    if (middle)
        std::snprintf(name, sizeof name, text::kNamedPiece, model, middle->c_str(), word);
    else
        std::snprintf(name, sizeof name, text::kPlainPiece, model, word);
    return name;
}

OutputNames derive_output_names(const TagBytes &tag, const ModelProfile &profile) {
    const std::string_view version = field_text(tag, kVersionText);
    const std::string_view model = profile.modelName;
    constexpr std::string_view kMainEnding = "-MAIN";
    constexpr size_t kPrefixChecked = 4; // "HG55": the model digit is not compared
    const bool qualifies = version.size() >= kPrefixChecked + kMainEnding.size() &&
                           version.substr(0, kPrefixChecked) == model.substr(0, kPrefixChecked) &&
                           version.ends_with(kMainEnding);
    if (!qualifies) {
        return {format_name(profile.modelName, nullptr, "HEADER"), format_name(profile.modelName, nullptr, "ROOTFS"),
                format_name(profile.modelName, nullptr, "KERNEL")};
    }
    std::string middle(version.substr(kPrefixChecked, version.size() - kPrefixChecked - kMainEnding.size()));
    std::replace(middle.begin(), middle.end(), '/', '_');
    OutputNames names{format_name(profile.modelName, &middle, "HEADER"),
                      format_name(profile.modelName, &middle, "ROOTFS"),
                      format_name(profile.modelName, &middle, "KERNEL")};
    OutputNames cut{names.header.substr(0, kMaxPieceName), names.rootfs.substr(0, kMaxPieceName),
                    names.kernel.substr(0, kMaxPieceName)};
    // The three endings differ from their second character on; a cut that leaves less
    // would send all three pieces to one file.
    if (cut.header == cut.rootfs) return names;
    return cut;
}

} // namespace tagsplit
