// SPDX-License-Identifier: GPL-2.0-or-later
// ustar headers, pax records and the archive's blocks.
#include "tagsplit/rootfs_tar.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "tagcore/format/tar_layout.hpp"

namespace tagsplit {

using tagcore::InodeKind;
using tagcore::TreeEntry;

namespace {

using namespace tagcore::tar; // the ustar header's fields

using Header = std::array<uint8_t, kBlock>;

// A number in octal, zero-padded, with the field's last byte NUL; false when it does
// not fit.
bool put_octal(Header &h, Field f, uint64_t value) {
    char digits[24];
    const int n = std::snprintf(digits, sizeof digits, "%0*llo", static_cast<int>(f.size - 1),
                                static_cast<unsigned long long>(value));
    if (n < 0 || static_cast<size_t>(n) > f.size - 1) return false;
    std::memcpy(h.data() + f.at, digits, f.size - 1);
    h[f.at + f.size - 1] = 0;
    return true;
}

bool put_text(Header &h, Field f, std::string_view text) {
    if (text.size() > f.size) return false;
    std::memcpy(h.data() + f.at, text.data(), text.size());
    return true;
}

// The checksum: the header's bytes summed with its own field as blanks.
void seal(Header &h) {
    std::fill_n(h.begin() + kChecksum.at, kChecksum.size, ' ');
    unsigned sum = 0;
    for (const uint8_t b : h) sum += b;
    char digits[8];
    std::snprintf(digits, sizeof digits, "%06o", sum);
    std::memcpy(h.data() + kChecksum.at, digits, 7); // six digits and a NUL, then the blank
}

// A pax record "LEN key=value\n", LEN counting itself.
void pax_record(std::string &records, std::string_view key, std::string_view value) {
    const size_t body = 1 + key.size() + 1 + value.size() + 1;
    size_t len = body + 1;
    while (std::to_string(len).size() + body != len) ++len;
    records += std::to_string(len);
    records += ' ';
    records += key;
    records += '=';
    records += value;
    records += '\n';
}

// A name in ustar's two fields: prefix "/" name, cut at a "/" that fits both.
bool split_name(Header &h, const std::string &name) {
    if (name.size() <= kName.size) return put_text(h, kName, name);
    for (size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1)) {
        if (slash > kPrefix.size) break;
        if (name.size() - slash - 1 <= kName.size && slash > 0)
            return put_text(h, kPrefix, std::string_view(name).substr(0, slash)) &&
                   put_text(h, kName, std::string_view(name).substr(slash + 1));
    }
    return false;
}

char type_flag(InodeKind kind) {
    switch (kind) {
    case InodeKind::kDirectory: return '5';
    case InodeKind::kFile: return '0';
    case InodeKind::kSymlink: return '2';
    case InodeKind::kCharDevice: return '3';
    case InodeKind::kBlockDevice: return '4';
    case InodeKind::kFifo: return '6';
    case InodeKind::kSocket: break;
    }
    return '0';
}

void ustar_magic(Header &h) {
    put_text(h, kMagic, std::string_view("ustar\0", 6));
    put_text(h, kVersion, "00");
}

} // namespace

std::string tar_name(std::string_view path, bool folder) {
    if (path == "/") return "./";
    std::string name = "."; // and then the path: g++ 12 takes "." + std::string(path) for a copy onto itself
    name += path;
    if (folder) name += '/';
    return name;
}

bool RootfsTar::put(const uint8_t *bytes, size_t size) {
    if (size == 0) return true;
    if (!write_(bytes, size)) return false;
    written_ += size;
    return true;
}

bool RootfsTar::pad() {
    static const uint8_t zeros[kBlock] = {};
    return put(zeros, (kBlock - written_ % kBlock) % kBlock);
}

bool RootfsTar::entry(const TreeEntry &e) {
    if (data_left_ != 0) return false; // the last file's bytes did not all come
    if (!pad()) return false;
    if (e.link_to.empty() && e.kind == InodeKind::kSocket) {
        ++sockets_;
        return true;
    }
    const bool link = !e.link_to.empty();
    const bool folder = !link && e.kind == InodeKind::kDirectory;
    const std::string name = tar_name(e.path, folder);
    const std::string link_name = link ? tar_name(e.link_to, false) : std::string(e.target);
    const uint64_t size = !link && e.kind == InodeKind::kFile ? e.size : 0;

    Header h{};
    std::string records;
    if (!split_name(h, name)) pax_record(records, "path", name);
    if (!put_text(h, kLinkName, link_name)) pax_record(records, "linkpath", link_name);
    if (!put_octal(h, kSize, size)) pax_record(records, "size", std::to_string(size));
    if (!put_octal(h, kUid, e.uid)) pax_record(records, "uid", std::to_string(e.uid));
    if (!put_octal(h, kGid, e.gid)) pax_record(records, "gid", std::to_string(e.gid));
    put_octal(h, kMode, e.mode & 07777);
    put_octal(h, kMtime, e.mtime);
    h[kType.at] = static_cast<uint8_t>(link ? '1' : type_flag(e.kind));
    if (!link && (e.kind == InodeKind::kCharDevice || e.kind == InodeKind::kBlockDevice)) {
        if (!put_octal(h, kMajor, e.major) || !put_octal(h, kMinor, e.minor)) return false;
    }
    ustar_magic(h);
    if (!records.empty()) {
        // The pax header first: its records, named after the entry's last 90 bytes.
        Header x{};
        const std::string pax_name = "./PaxHeaders/" + name.substr(name.size() > 80 ? name.size() - 80 : 0);
        std::string cut = pax_name.substr(0, kName.size);
        put_text(x, kName, cut);
        put_octal(x, kMode, 0644);
        put_octal(x, kUid, 0);
        put_octal(x, kGid, 0);
        put_octal(x, kSize, records.size());
        put_octal(x, kMtime, e.mtime);
        x[kType.at] = 'x';
        ustar_magic(x);
        seal(x);
        if (!put(x.data(), x.size()) || !put(reinterpret_cast<const uint8_t *>(records.data()), records.size()) ||
            !pad())
            return false;
        // The ustar fields keep what fits, the records the rest.
        if (name.size() > kName.size) put_text(h, kName, std::string_view(name).substr(name.size() - kName.size));
    }
    seal(h);
    data_left_ = size;
    return put(h.data(), h.size());
}

bool RootfsTar::data(const uint8_t *bytes, size_t size) {
    if (size > data_left_) return false;
    data_left_ -= size;
    return put(bytes, size);
}

bool RootfsTar::finish() {
    static const uint8_t zeros[2 * kBlock] = {};
    return data_left_ == 0 && pad() && put(zeros, sizeof zeros);
}

} // namespace tagsplit
