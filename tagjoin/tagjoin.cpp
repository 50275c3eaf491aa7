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

// Streams [offset, offset + length) of a file once: into the checksum, and into out at
// out_offset when out is open. False when the file ends first.
bool stream_range(const InputFile &file, uint64_t offset, uint64_t length, uint32_t &crc, OutputFile &out,
                  uint64_t out_offset) {
    return for_each_chunk(file.fd, offset, length, [&](uint64_t at, const uint8_t *data, size_t size) {
        crc = getCrc32(data, size, crc);
        output_write(out, out_offset + (at - offset), data, size);
    });
}

// An input ended before its measured size: the output begun from it is removed.
int refuse_short_read(const std::string &input, OutputFile &out, const std::string &output, const char *program) {
    if (out.fd >= 0) discard_output(output.c_str(), out.fd);
    out.fd = -1;
    say(text::kShortRead, input.c_str());
    print_usage(program);
    return kExitRefused;
}

// An input that is also the output would be truncated before it is read: read it from
// a private copy instead.
bool keep_if_overwritten(InputFile &input, const std::string &input_name, const std::string &output_name) {
    if (!is_same_file(output_name.c_str(), input) || detach_input(input)) return true;
    say(text::kCannotKeepInput, input_name.c_str(), output_name.c_str());
    return false;
}

// Ends an output written while the inputs streamed by: the tag goes in last, at the
// front. Any failure removes the output, so no cut image is left behind.
int finish_output(const std::string &name, OutputFile &out, const TagBytes &tag) {
    if (out.fd < 0) {
        say(text::kCannotCreate, name.c_str());
        return kExitOutput;
    }
    output_write(out, 0, tag.data(), tag.size());
    if (!finish_write(name.c_str(), out)) {
        say(text::kCannotWrite, name.c_str());
        return kExitOutput;
    }
    say(text::kCreated, name.c_str());
    return kExitOk;
}

int run_concat(const ModelProfile &profile, const JoinSettings &s, const char *program) {
    InputFile rootfs, kernel;
    if (!open_checked(s.rootfs_filename, rootfs, program)) return kExitRefused;
    if (!open_checked(s.kernel_filename, kernel, program)) return kExitRefused;
    const uint64_t rootfs_size = rootfs.size;
    const uint64_t rootfs_length = (rootfs_size + kTagSize - 1) / kTagSize * kTagSize;
    if (!lengths_fit(rootfs_length, kernel.size)) return kExitRefused;
    if (!keep_if_overwritten(rootfs, s.rootfs_filename, s.firmware_filename) ||
        !keep_if_overwritten(kernel, s.kernel_filename, s.firmware_filename))
        return kExitOutput;

    // One pass: each input is read once, into its checksum and into the output. The
    // output is created first; a creation failure is told after the address lines.
    OutputFile out{create_output(s.firmware_filename.c_str())};
    DataChecksums sums{kCrcInitial, kCrcInitial, 0};
    if (!stream_range(rootfs, 0, rootfs_size, sums.rootfs, out, kTagSize))
        return refuse_short_read(s.rootfs_filename, out, s.firmware_filename, program);
    const size_t padding = static_cast<size_t>(rootfs_length - rootfs_size);
    sums.rootfs = getCrc32(kZeros, padding, sums.rootfs);
    output_write(out, kTagSize + rootfs_size, kZeros, padding);
    if (!stream_range(kernel, 0, kernel.size, sums.kernel, out, kTagSize + rootfs_length))
        return refuse_short_read(s.kernel_filename, out, s.firmware_filename, program);
    sums.image = combine_crc32(sums.rootfs, sums.kernel, kernel.size);

    if (padding != 0) say(text::kPadding, static_cast<unsigned>(rootfs_size), static_cast<unsigned>(rootfs_length));
    TagBytes tag{};
    initHeader(tag, profile, static_cast<uint32_t>(rootfs_length), static_cast<uint32_t>(kernel.size),
               s.data_version);
    seal_header(tag, sums);
    return finish_output(s.firmware_filename, out, tag);
}

int run_set_crc(const ModelProfile &profile, const JoinSettings &s, const char *program) {
    InputFile image;
    if (!open_checked(s.source_filename, image, program)) return kExitRefused;
    TagBytes tag{};
    const size_t tag_bytes = static_cast<size_t>(std::min<uint64_t>(kTagSize, image.size));
    OutputFile out;
    if (read_at(image.fd, 0, tag.data(), tag_bytes) != tag_bytes)
        return refuse_short_read(s.source_filename, out, s.firmware_filename, program);
    const uint32_t rootfs_length = read_decimal(tag, kRootfsLength);
    if (uint64_t{kTagSize} + rootfs_length > image.size) {
        say(text::kRootfsPastEnd, static_cast<unsigned long>(rootfs_length), s.source_filename.c_str(),
            static_cast<unsigned long long>(image.size));
        return kExitRefused;
    }
    const uint64_t kernel_length = image.size - kTagSize - rootfs_length;
    if (!lengths_fit(rootfs_length, kernel_length)) return kExitRefused;

    // The output is the image itself: only its tag is rewritten, in place, at the end,
    // so a failure cannot lose the image's data and links and permissions stay.
    const bool in_place = is_same_file(s.firmware_filename.c_str(), image);
    if (!in_place) out.fd = create_output(s.firmware_filename.c_str());
    DataChecksums sums{kCrcInitial, kCrcInitial, 0};
    if (!stream_range(image, kTagSize, rootfs_length, sums.rootfs, out, kTagSize) ||
        !stream_range(image, kTagSize + uint64_t{rootfs_length}, kernel_length, sums.kernel, out,
                      kTagSize + uint64_t{rootfs_length}))
        return refuse_short_read(s.source_filename, out, s.firmware_filename, program);
    sums.image = combine_crc32(sums.rootfs, sums.kernel, kernel_length);
    initHeader(tag, profile, rootfs_length, static_cast<uint32_t>(kernel_length), s.data_version);
    seal_header(tag, sums);
    if (!in_place) return finish_output(s.firmware_filename, out, tag);

    close_input(image);
    const int fd = open_output_in_place(s.firmware_filename.c_str());
    if (fd < 0) {
        say(text::kCannotCreate, s.firmware_filename.c_str());
        return kExitOutput;
    }
    const bool written = write_all_at(fd, 0, tag.data(), tag.size());
    if (!close_output(fd) || !written) {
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
