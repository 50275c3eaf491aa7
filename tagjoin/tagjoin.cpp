// The builder's run: concat mode puts a root file system and a kernel behind a fresh
// tag; setCRC mode rewrites the tag of an existing image.
#include "tagjoin/tagjoin.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "tagcore/fileio.hpp"
#include "tagcore/imagetag.hpp"
#include "tagcore/print.hpp"
#include "tagjoin/cmdline.hpp"
#include "tagjoin/header.hpp"
#include "tagjoin/texts.hpp"

namespace tagjoin {

using namespace tagcore;

namespace {

// Zero fill between the root file system and the kernel (less than one 256-byte block).
const uint8_t kZeros[kTagSize] = {};

// Opens an input; on failure prints why and the usage text.
bool open_checked(const std::string &name, InputFile &file, const char *program) {
    const char *message = nullptr;
    switch (open_input(name.c_str(), file)) {
    case OpenStatus::kOk: return true;
    case OpenStatus::kCannotOpen: message = text::kCannotOpen; break;
    case OpenStatus::kNotRegular: message = text::kNotRegular; break;
    case OpenStatus::kNoSize: message = text::kNoSize; break;
    }
    say(message, name.c_str());
    print_usage(program);
    return false;
}

bool lengths_fit(uint64_t rootfs_length, uint64_t kernel_length) {
    if (rootfs_length <= kMaxLengthValue && kernel_length <= kMaxLengthValue &&
        rootfs_length + kernel_length <= kMaxLengthValue)
        return true;
    say(text::kLengthsTooLarge, static_cast<unsigned long long>(rootfs_length),
        static_cast<unsigned long long>(kernel_length), static_cast<unsigned long long>(rootfs_length + kernel_length),
        static_cast<unsigned long>(kMaxLengthValue));
    return false;
}

// Checksum of [offset, offset + length) of a file; false when the file ends first.
bool checksum_of(const InputFile &file, uint64_t offset, uint64_t length, uint32_t &crc) {
    return for_each_chunk(file.fd, offset, length,
                          [&](uint64_t, const uint8_t *data, size_t size) { crc = getCrc32(data, size, crc); });
}

// One piece of the output: a range of an input, or zero bytes when source is null.
struct Span {
    const InputFile *source;
    uint64_t offset;
    uint64_t length;
};

// Creates the output and writes the tag and the spans behind it. A failure after the
// output was created removes it, so no cut image is left behind.
int write_image(const std::string &name, const TagBytes &tag, std::initializer_list<Span> spans) {
    int out = create_output(name.c_str());
    if (out < 0) {
        say(text::kCannotCreate, name.c_str());
        return kExitOutput;
    }
    bool ok = write_all_at(out, 0, tag.data(), tag.size());
    bool source_short = false;
    uint64_t at = kTagSize;
    for (const Span &span : spans) {
        if (!ok) break;
        if (span.source) {
            CopyStatus copied = copy_range(span.source->fd, span.offset, span.length, out, at);
            source_short = copied == CopyStatus::kSourceShort;
            ok = copied == CopyStatus::kOk;
        } else {
            ok = write_all_at(out, at, kZeros, static_cast<size_t>(span.length));
        }
        at += span.length;
    }
    if (ok) {
        ok = close_output(out);
    } else {
        discard_output(name.c_str(), out);
    }
    if (!ok) {
        say(source_short ? text::kInputChanged : text::kCannotWrite, name.c_str());
        return kExitOutput;
    }
    say(text::kCreated, name.c_str());
    return kExitOk;
}

// An input that is also the output would be truncated before it is copied.
bool keep_if_overwritten(InputFile &input, const std::string &input_name, const std::string &output_name) {
    if (!is_same_file(output_name.c_str(), input) || detach_input(input)) return true;
    say(text::kCannotKeepInput, input_name.c_str(), output_name.c_str());
    return false;
}

int run_concat(const ModelProfile &profile, const JoinSettings &s, const char *program) {
    InputFile rootfs, kernel;
    if (!open_checked(s.rootfs_filename, rootfs, program)) return kExitRefused;
    if (!open_checked(s.kernel_filename, kernel, program)) return kExitRefused;
    const uint64_t rootfs_size = rootfs.size;
    const uint64_t rootfs_length = (rootfs_size + kTagSize - 1) / kTagSize * kTagSize;
    if (!lengths_fit(rootfs_length, kernel.size)) return kExitRefused;

    DataChecksums sums{kCrcInitial, kCrcInitial, 0};
    if (!checksum_of(rootfs, 0, rootfs_size, sums.rootfs)) {
        say(text::kShortRead, s.rootfs_filename.c_str());
        print_usage(program);
        return kExitRefused;
    }
    sums.rootfs = getCrc32(kZeros, static_cast<size_t>(rootfs_length - rootfs_size), sums.rootfs);
    if (!checksum_of(kernel, 0, kernel.size, sums.kernel)) {
        say(text::kShortRead, s.kernel_filename.c_str());
        print_usage(program);
        return kExitRefused;
    }
    sums.image = combine_crc32(sums.rootfs, sums.kernel, kernel.size);

    if (rootfs_length != rootfs_size)
        say(text::kPadding, static_cast<unsigned>(rootfs_size), static_cast<unsigned>(rootfs_length));
    TagBytes tag{};
    initHeader(tag, profile, static_cast<uint32_t>(rootfs_length), static_cast<uint32_t>(kernel.size),
               s.data_version);
    seal_header(tag, sums);

    if (!keep_if_overwritten(rootfs, s.rootfs_filename, s.firmware_filename) ||
        !keep_if_overwritten(kernel, s.kernel_filename, s.firmware_filename))
        return kExitOutput;
    return write_image(s.firmware_filename, tag,
                       {{&rootfs, 0, rootfs_size}, {nullptr, 0, rootfs_length - rootfs_size}, {&kernel, 0, kernel.size}});
}

int run_set_crc(const ModelProfile &profile, const JoinSettings &s, const char *program) {
    InputFile image;
    if (!open_checked(s.source_filename, image, program)) return kExitRefused;
    TagBytes tag{};
    const size_t tag_bytes = static_cast<size_t>(std::min<uint64_t>(kTagSize, image.size));
    if (read_at(image.fd, 0, tag.data(), tag_bytes) != tag_bytes) {
        say(text::kShortRead, s.source_filename.c_str());
        print_usage(program);
        return kExitRefused;
    }
    const uint32_t rootfs_length = read_decimal(tag, kRootfsLength);
    if (uint64_t{kTagSize} + rootfs_length > image.size) {
        say(text::kRootfsPastEnd, static_cast<unsigned long>(rootfs_length), s.source_filename.c_str(),
            static_cast<unsigned long long>(image.size));
        return kExitRefused;
    }
    const uint64_t kernel_length = image.size - kTagSize - rootfs_length;
    if (!lengths_fit(rootfs_length, kernel_length)) return kExitRefused;

    DataChecksums sums{kCrcInitial, kCrcInitial, 0};
    if (!checksum_of(image, kTagSize, rootfs_length, sums.rootfs) ||
        !checksum_of(image, kTagSize + uint64_t{rootfs_length}, kernel_length, sums.kernel)) {
        say(text::kShortRead, s.source_filename.c_str());
        print_usage(program);
        return kExitRefused;
    }
    sums.image = combine_crc32(sums.rootfs, sums.kernel, kernel_length);
    initHeader(tag, profile, rootfs_length, static_cast<uint32_t>(kernel_length), s.data_version);
    seal_header(tag, sums);

    if (!is_same_file(s.firmware_filename.c_str(), image))
        return write_image(s.firmware_filename, tag, {{&image, kTagSize, image.size - kTagSize}});
    // The output is the image itself: rewrite the tag in place and nothing else, so a
    // failure cannot lose the image's data and links and permissions stay as they are.
    close_input(image);
    int out = open_output_in_place(s.firmware_filename.c_str());
    if (out < 0) {
        say(text::kCannotCreate, s.firmware_filename.c_str());
        return kExitOutput;
    }
    const bool written = write_all_at(out, 0, tag.data(), tag.size());
    if (!close_output(out) || !written) {
        say(text::kCannotWriteInPlace, s.firmware_filename.c_str());
        return kExitOutput;
    }
    say(text::kCreated, s.firmware_filename.c_str());
    return kExitOk;
}

} // namespace

int tagjoin_run(const ModelProfile &profile, int argc, char **argv) {
    const char *program = argc > 0 && argv[0] ? argv[0] : "tagjoin";
    JoinSettings settings;
    int status = AnalyseCmdLine(argc, argv, settings);
    if (status == kExitOk)
        status = settings.DontConcat ? run_set_crc(profile, settings, program) : run_concat(profile, settings, program);
    std::fflush(stdout);
    return status;
}

} // namespace tagjoin
