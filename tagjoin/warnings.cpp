// SPDX-License-Identifier: GPL-2.0-or-later
// What the builder warns about.
#include "tagjoin/warnings.hpp"

#include <algorithm>
#include <utility>

#include "tagcore/format/tag_layout.hpp"
#include "tagcore/format/tag_recognition.hpp"
#include "tagcore/text/print.hpp"
#include "tagjoin/texts.hpp"

namespace tagjoin {

using namespace tagcore;

namespace {

KernelPrefix prefix_of(const KernelStart &kernel) {
    KernelPrefixBytes prefix{};
    std::copy_n(kernel.bytes.begin(), prefix.size(), prefix.begin());
    return decode_kernel_prefix(prefix, kBuilderWordOrder);
}

// The prefix's compressed length + 12, the size the kernel should have.
uint64_t prefix_size(const KernelPrefix &prefix) {
    return uint64_t{prefix.compressed_length} + KernelPrefixLayout::kSize;
}

// The size rule, as the splitter will read the image: the kernel's length equals the
// compressed length + 12 (32-bit arithmetic). Texts: the formats kShort, kSize and,
// where bytes behind the kernel are told apart, kTrailing.
template <class Texts> std::vector<Warning> kernel_size_warnings(const KernelStart &kernel, const std::string &name) {
    // prefix_of runs before the length check. For a kernel under 12 bytes it decodes zeros from
    // past the kernel's end, but that case returns on the next test, before the prefix is used.
    const KernelPrefix prefix = prefix_of(kernel);
    const uint64_t size = prefix_size(prefix);
    // This test must come first, because a kernel shorter than its own prefix has no compressed
    // length worth comparing. Such a kernel always gets the kShort text and never the size or
    // trailing ones.
    if (kernel.length < KernelPrefixLayout::kSize)
        return {
            {"kernel_size", format_text(Texts::kShort, name.c_str(), static_cast<unsigned long long>(kernel.length))}};
    // The length is cut to 32 bits here, while `size` keeps 64. So the match follows the 32-bit
    // rule, and the trailing test and the texts below use the unwrapped figures.
    if (kernel_size_matches(prefix, static_cast<uint32_t>(kernel.length))) return {};
    // Only a Texts type that declares kTrailing gets the trailing_bytes case. For example,
    // compressed length 1000 gives size 1012, and a kernel of 1100 bytes reports 88 trailing
    // bytes. Without kTrailing, that kernel falls through to kernel_size.
    if constexpr (requires { Texts::kTrailing; })
        if (size < kernel.length)
            return {
                {"trailing_bytes", format_text(Texts::kTrailing, static_cast<unsigned long long>(kernel.length - size),
                                               name.c_str(), static_cast<unsigned long long>(size))}};
    // Reached by a kernel shorter than its size (for example 1000 < 1012), or longer when Texts
    // has no kTrailing. It prints the actual length and the compressed length, not the derived
    // size.
    return {{"kernel_size", format_text(Texts::kSize, name.c_str(), static_cast<unsigned long long>(kernel.length),
                                        static_cast<unsigned long>(prefix.compressed_length))}};
}

} // namespace

std::vector<Warning> concat_warnings(const RootfsStart &rootfs, const std::string &rootfs_name,
                                     const KernelStart &kernel, const std::string &kernel_name) {
    std::vector<Warning> warnings;
    if (signature_at(rootfs.bytes.data()) == SignatureKind::kNone)
        warnings.push_back(
            {"rootfs_not_squashfs", format_text(text::kRootfsNotSquashfs, rootfs_name.c_str()), rootfs_name});
    // Only bytes inside the kernel count as header bytes. The zero fill past a kernel shorter than
    // the buffer is left out of the test.
    const size_t available = static_cast<size_t>(std::min<uint64_t>(kernel.length, kernel.bytes.size()));
    // A bare LZMA header returns before the size rule. The size rule would read header bytes as a
    // compressed length and add a second kernel_size warning on top of this one.
    if (starts_with_lzma_header(kernel.bytes, available)) {
        warnings.push_back({"kernel_no_prefix", format_text(text::kKernelNoPrefix, kernel_name.c_str()), kernel_name});
        return warnings;
    }
    // kernel_size_warnings leaves `file` empty, so each result is named after the kernel input
    // here.
    for (Warning &w : kernel_size_warnings<text::KernelInputTexts>(kernel, kernel_name)) {
        w.file = kernel_name;
        warnings.push_back(std::move(w));
    }
    return warnings;
}

std::vector<Warning> set_crc_warnings(const RootfsStart &rootfs, const KernelStart &kernel,
                                      const std::string &image_name) {
    std::vector<Warning> warnings;
    // The SquashFS's own account of its size, read in its own byte order.
    const std::optional<SquashfsFacts> fs = decode_squashfs(rootfs.bytes);
    // This warns only when the superblock decodes and records bytes_used, and only when it is
    // strictly larger. A file system exactly as long as its given length passes.
    if (fs && fs->bytes_used && *fs->bytes_used > rootfs.length)
        warnings.push_back({"rootfs_grew",
                            format_text(text::kRootfsGrew, static_cast<unsigned long long>(*fs->bytes_used),
                                        static_cast<unsigned long>(rootfs.length)),
                            image_name});
    // In -s mode the kernel is judged inside the image. Its warnings therefore name the image,
    // both in the text and as the file.
    for (Warning &w : kernel_size_warnings<text::ImageKernelTexts>(kernel, image_name)) {
        w.file = image_name;
        warnings.push_back(std::move(w));
    }
    return warnings;
}

std::vector<Warning> version_warnings(std::string_view version_given) {
    // A text of exactly kMaxVersionText characters fits. One more triggers the warning, which
    // reports both lengths.
    if (version_given.size() <= kMaxVersionText) return {};
    return {{"version_cut", format_text(text::kVersionCut, version_given.size(), kMaxVersionText)}};
}

std::vector<Warning> room_warnings(uint64_t image_size, const ModelProfile &profile) {
    if (profile.room.fits(image_size)) return {};
    return {{"image_too_big",
             format_text(text::kImageTooBig, static_cast<unsigned long long>(image_size),
                         static_cast<unsigned long>(profile.room.bytes), profile.modelName, profile.room.overwritten)}};
}

} // namespace tagjoin
