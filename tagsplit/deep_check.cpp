// SPDX-License-Identifier: GPL-2.0-or-later
// --deep: the kernel and the root file system decoded.
#include "tagsplit/deep_check.hpp"

#include <algorithm>

#include "tagcore/front/front.hpp"
#include "tagcore/text/print.hpp"
#include "tagsplit/texts.hpp"

namespace tagsplit {

using namespace tagcore;

namespace {

// The LZMA stream's bytes: the blob behind its prefix, as long as both the prefix's
// compressed length and the kernel piece allow, as far as the file holds it.
uint64_t stream_bytes(const ImagePlan &plan, uint64_t file_size, uint64_t &offset) {
    const Piece &kernel = plan.split[kKernelPiece];
    // The stream starts right after the kernel prefix; offset is an out-parameter, so deep_check
    // hands decode_kernel the same start whose length is measured here.
    offset = kernel.offset + KernelPrefixLayout::kSize;
    const KernelPrefix prefix = decode_kernel_prefix(plan.kernel_prefix, plan.recognition.order);
    // The smaller of the prefix's stated compressed length and the kernel piece's bytes past its
    // prefix. A piece no longer than the prefix gives 0 instead of wrapping below zero. For
    // example, a stated length of 900 with 700 piece bytes past the prefix gives 700.
    uint64_t length =
        std::min<uint64_t>(prefix.compressed_length,
                           kernel.length > KernelPrefixLayout::kSize ? kernel.length - KernelPrefixLayout::kSize : 0);
    // offset is set even when 0 is returned. Otherwise the length is cut to what the file still
    // holds: 700 wanted with 500 bytes left after offset gives 500.
    if (offset >= file_size) return 0;
    return std::min<uint64_t>(length, file_size - offset);
}

// libsquashfs's reason for error number err, as the end of a reason: "" for none (0).
std::string library_reason(int err) {
    // No error gives an empty string, so a caller can append or pass it without a check.
    if (err == 0) return {};
    // The first entry of kLibraryErrors whose number matches supplies the words for
    // kLibraryReason.
    for (const text::LibraryError &e : text::kLibraryErrors)
        if (e.number == err) return format_text(text::kLibraryReason, e.words);
    // A number missing from the table still gives a reason, with the number itself written through
    // kLibraryErrorUnknown.
    return format_text(text::kLibraryReason, format_text(text::kLibraryErrorUnknown, err).c_str());
}

// Why the walk stopped, without where.
std::string rootfs_decode_reason(const RootfsDecoded &d, uint32_t block_size, uint32_t inodes, const char *compression);

} // namespace

RootfsDeep walk_rootfs(const InputFile &in, const ImagePlan &plan, TreeSink *sink) {
    const std::optional<SquashfsFacts> fs = decode_squashfs(plan.superblock);
    RootfsDeep rootfs;
    // The version is recorded whenever the superblock decodes, even when no walk follows.
    if (fs) rootfs.major = fs->major, rootfs.minor = fs->minor;
    // The walk runs when the superblock does not decode at all, or when its major version is 2 to
    // 4. Any other version leaves walk empty, which reads as not verified.
    if (!fs || (fs->major >= 2 && fs->major <= 4)) {
        const Piece &piece = plan.split[kRootfsPiece];
        // The piece is cut to the file. A piece starting at or past the file's end walks 0 bytes.
        const uint64_t available =
            piece.offset < in.size ? std::min<uint64_t>(piece.length, in.size - piece.offset) : 0;
        rootfs.walk = walk_squashfs(in.fd, piece.offset, available, nullptr, sink);
        // A compression this system cannot decompress leaves it unverified, as a version
        // the library does not read.
        if (rootfs.walk->error == RootfsDecodeError::kNotVerifiable) {
            rootfs.walk.reset();
            rootfs.unverified_compression = fs && fs->compression ? std::string(*fs->compression) : "?";
        }
    }
    return rootfs;
}

DeepFacts deep_check(const InputFile &in, const ImagePlan &plan, const std::optional<RootfsDeep> &walked) {
    DeepFacts deep;
    // Without a signature, both kernel and rootfs stay empty.
    if (!plan.search.found()) return deep;
    uint64_t offset = 0;
    const uint64_t length = stream_bytes(plan, in.size, offset);
    // Recorded even when the header does not decode, so the report shows the bytes that would have
    // been given.
    deep.kernel_bytes = length;
    // The header comes from the bytes read while planning. When it does not decode, the stream is
    // never read and the result is kNoHeader.
    if (const std::optional<LzmaHeader> header = decode_lzma_header(plan.lzma_header, plan.lzma_available))
        deep.kernel = decode_kernel(in.fd, offset, length, *header);
    else
        deep.kernel = KernelDecoded{false, 0, 0, std::nullopt, KernelDecodeError::kNoHeader};
    // A walk done already (for the tar) is reused rather than walking twice; otherwise the walk
    // runs without a sink.
    deep.rootfs = walked ? *walked : walk_rootfs(in, plan);
    return deep;
}

// The header is optional: kDictionary and kSizeMismatch print 0 for its values when it is absent,
// or when it has no uncompressed size.
std::string kernel_decode_error(const KernelDecoded &d, const std::optional<LzmaHeader> &header,
                                uint64_t stream_bytes) {
    using E = KernelDecodeError;
    const auto size = static_cast<unsigned long long>(d.size);
    switch (d.error) {
    case E::kNone: return {};
    case E::kNoHeader: return text::kKernelNoHeader;
    case E::kUnavailable: return text::kDecodeUnavailable;
    case E::kDictionary:
        return format_text(text::kKernelDictionary, static_cast<unsigned long>(header ? header->dictionary_size : 0),
                           static_cast<unsigned long long>(kMaxLzmaDictionary));
    case E::kCorrupt: return format_text(text::kKernelCorrupt, size);
    case E::kUnfinished:
        return format_text(text::kKernelUnfinished, static_cast<unsigned long long>(stream_bytes), size);
    case E::kTooLarge: return format_text(text::kKernelTooLarge, static_cast<unsigned long long>(kMaxKernelDecoded));
    case E::kSizeMismatch:
        return format_text(text::kKernelSizeMismatch, size,
                           static_cast<unsigned long long>(header ? header->uncompressed_size.value_or(0) : 0));
    case E::kReadFailed: return text::kKernelReadFailed;
    }
    // An error value outside the listed cases falls back to the read-failure text.
    return text::kKernelReadFailed;
}

std::string rootfs_decode_error(const RootfsDecoded &d, uint32_t block_size, uint32_t inodes, const char *compression) {
    std::string why = rootfs_decode_reason(d, block_size, inodes, compression);
    // The block position is appended when the walk recorded one, except for kBudget, whose reason
    // is about the whole walk.
    if (d.block && d.error != RootfsDecodeError::kBudget)
        why += format_text(text::kRootfsAtBlock, static_cast<unsigned long long>(*d.block));
    return why;
}

namespace {

std::string rootfs_decode_reason(const RootfsDecoded &d, uint32_t block_size, uint32_t inodes,
                                 const char *compression) {
    using E = RootfsDecodeError;
    const std::string path = printable_text(d.path);
    // The library reason is built once for every case. err points into why, which lives until the
    // function returns, after format_text has used it.
    const std::string why = library_reason(d.library_error);
    const char *err = why.c_str();
    switch (d.error) {
    case E::kNone: return {};
    case E::kUnavailable: return text::kDecodeUnavailable;
    case E::kSuperblock: return format_text(text::kRootfsSuperblock, err);
    case E::kBlockSize:
        return format_text(text::kRootfsBlockSize, static_cast<unsigned long>(block_size),
                           static_cast<unsigned long>(kMaxSquashfsBlockSize));
    case E::kTooManyInodes:
        return format_text(text::kRootfsTooManyInodes, static_cast<unsigned long>(inodes),
                           static_cast<unsigned long>(kMaxSquashfsInodes));
    case E::kCompressor: return format_text(text::kRootfsCompressor, compression, err);
    case E::kTables: return format_text(text::kRootfsTables, err);
    case E::kInode: return format_text(text::kRootfsInode, path.c_str(), err);
    case E::kDirectory: return format_text(text::kRootfsDirectory, path.c_str(), err);
    case E::kDataBlock: return format_text(text::kRootfsDataBlock, path.c_str(), err);
    case E::kFragment: return format_text(text::kRootfsFragment, path.c_str(), err);
    // An unverifiable compression is worded like a compressor failure.
    case E::kNotVerifiable: return format_text(text::kRootfsCompressor, compression, err);
    case E::kTooDeep:
        return format_text(text::kRootfsTooDeep, path.c_str(), static_cast<unsigned long>(kMaxFolderDepth));
    case E::kBlockList: return format_text(text::kRootfsBlockList, path.c_str());
    case E::kBudget:
        return format_text(text::kRootfsBudget, static_cast<unsigned long long>(kMaxDecodedPerByte),
                           static_cast<unsigned long long>(kMinDecodedCap));
    case E::kNoMemory: return text::kRootfsNoMemory;
    case E::kSink: return format_text(text::kRootfsSink, path.c_str());
    // Every kind of inode reached is summed and set against the superblock's inode count.
    case E::kUnreachedInodes:
        return format_text(text::kRootfsUnreached,
                           static_cast<unsigned long long>(d.files + d.directories + d.symlinks + d.devices + d.others),
                           static_cast<unsigned long>(inodes));
    }
    return {};
}

} // namespace

} // namespace tagsplit
