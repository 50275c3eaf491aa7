// SPDX-License-Identifier: GPL-2.0-or-later
// tar headers, long names and pax records.
#include "tagcore/encode/tar_reader.hpp"

#include <cerrno>
#include <cstring>
#include <vector>

#include "tagcore/format/tar_layout.hpp"
#include "tagcore/platform/platform.hpp"

namespace tagcore {

namespace {

using namespace tar;
// Caps on the data of a pax header (1 << 20 bytes) and of a GNU long name or link name (1 << 16
// bytes). They are checked against the header's size field before anything is read, so a large
// size field cannot make read_data grow a string without bound.
constexpr uint64_t kMaxPaxHeader = 1 << 20, kMaxLongName = 1 << 16;

// Reads exactly size bytes; false at the end of the stream or on an error.
bool read_all(int fd, uint8_t *out, size_t size) {
    while (size > 0) {
        const ssize_t n = ::read(fd, out, size);
        // A read interrupted by a signal is retried. A read of 0 bytes (end of stream) or any
        // other error gives false, so a stream cut inside a block or an entry is a failure, never
        // short data. A size of 0 returns true without reading.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        out += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// A number field: octal text (blanks and NULs around it), or base-256 with the first
// byte's top bit set; false when it is neither.
bool number(const uint8_t *h, Field f, uint64_t &v) {
    const uint8_t *p = h + f.at;
    v = 0;
    // Base-256 is taken only when the first byte is exactly 0x80. The value is then the remaining
    // f.size - 1 bytes, big-endian: for example, a field ending in 01 00 after zeros reads as 256.
    if (p[0] & 0x80) {
        if (p[0] != 0x80) return false; // negative, or past 64 bits
        for (size_t i = 1; i < f.size; ++i) {
            // Before each shift, a value with anything in its top 8 bits would lose bits, so the
            // field fails instead of wrapping.
            if (v >> 56) return false;
            v = v << 8 | p[i];
        }
        return true;
    }
    // Octal text is handled as leading blanks, then digits, then only blanks or NULs. For example,
    // " 0000644\0" reads as 6*64 + 4*8 + 4 = 420.
    size_t i = 0;
    while (i < f.size && p[i] == ' ') ++i;
    bool digits = false;
    for (; i < f.size && p[i] >= '0' && p[i] <= '7'; ++i, digits = true) {
        // Failing here when any of the top 3 bits is set keeps the next 3-bit shift from
        // overflowing 64 bits.
        if (v >> 60) return false;
        v = v << 3 | (p[i] - '0');
    }
    // Anything other than a blank or NUL after the digits, as in "12x", rejects the field.
    for (; i < f.size; ++i)
        if (p[i] != ' ' && p[i] != 0) return false;
    // With no digits at all, the field is accepted only when it starts with a blank or NUL. An
    // all-blank or all-NUL field therefore reads as 0.
    return digits || p[0] == 0 || p[0] == ' ';
}

// The field runs up to its first NUL, or covers all f.size bytes when it fills the field without
// one, as a name of exactly the field's length does.
std::string text(const uint8_t *h, Field f) {
    const auto *p = reinterpret_cast<const char *>(h + f.at);
    return std::string(p, strnlen(p, f.size));
}

bool checksum_ok(const uint8_t *h) {
    uint64_t stored = 0;
    if (!number(h, kChecksum, stored)) return false;
    uint64_t sum = 0;
    // The sum covers every byte of the block as unsigned values, with the bytes of the checksum
    // field itself counted as blanks. This is the value the stored octal checksum must equal.
    for (size_t i = 0; i < kBlock; ++i) sum += (i >= kChecksum.at && i < kChecksum.at + kChecksum.size) ? ' ' : h[i];
    return sum == stored;
}

// The path from the root: "./a/b/", "a/b" and "/a/b" are "/a/b"; "." is "/". Empty
// when a part is "..".
std::string normal_path(const std::string &name) {
    std::string out;
    size_t at = 0;
    // Using <= lets the part after the last slash be taken. Once at passes the end, the loop
    // stops. For example, "./a//b/" yields the parts ".", "a", "", "b" and "", which gives "/a/b".
    while (at <= name.size()) {
        size_t end = name.find('/', at);
        if (end == std::string::npos) end = name.size();
        const std::string part = name.substr(at, end - at);
        at = end + 1;
        if (part.empty() || part == ".") continue;
        // A ".." anywhere rejects the whole name, so no path built here can climb above the root.
        if (part == "..") return "";
        out += "/" + part;
    }
    return out.empty() ? "/" : out;
}

// Skips the padding of an entry of size bytes to whole blocks.
bool skip_padding(int fd, uint64_t size) {
    uint8_t pad[kBlock];
    // This is the count of bytes to the next block boundary. For a 512-byte block, a size of 700
    // leaves 188 bytes in its last block and 324 to skip. A multiple of the block skips nothing.
    const size_t rest = static_cast<size_t>((kBlock - size % kBlock) % kBlock);
    return rest == 0 || read_all(fd, pad, rest);
}

// Reads an entry's data of size bytes whole (a long name, a pax header).
bool read_data(int fd, uint64_t size, std::string &out) {
    // The caller has already capped size with kMaxPaxHeader or kMaxLongName, so the resize is
    // bounded.
    out.resize(static_cast<size_t>(size));
    return read_all(fd, reinterpret_cast<uint8_t *>(out.data()), out.size()) && skip_padding(fd, size);
}

// Pending holds what L, K and x headers say about the next real entry. The has_ flags let a value
// given there, even 0, replace the header's own field. The whole struct is reset once that entry
// has used it.
struct Pending {
    std::string path, link;
    bool has_path = false, has_link = false, has_size = false, has_uid = false, has_gid = false, has_mtime = false,
         xattrs = false;
    uint64_t size = 0, uid = 0, gid = 0, mtime = 0;
};

// The pax records "LENGTH KEY=VALUE\n"; false when they do not parse.
bool pax(const std::string &records, Pending &p) {
    size_t at = 0;
    while (at < records.size()) {
        const size_t space = records.find(' ', at);
        if (space == std::string::npos) return false;
        // LENGTH is decimal and counts the whole record: itself, the space, the key, "=", the
        // value and the newline. For example, "11 path=ab\n" has length 11. The substr below takes
        // the 7 bytes "path=ab", dropping the newline.
        const unsigned long long length = std::strtoull(records.c_str() + at, nullptr, 10);
        // The length must reach past the space, stay inside the data and end on a newline.
        // Otherwise the record cannot be split out and all the records fail.
        if (length <= space - at || at + length > records.size() || records[at + length - 1] != '\n') return false;
        const std::string record = records.substr(space + 1, at + length - space - 2);
        at += length;
        const size_t eq = record.find('=');
        if (eq == std::string::npos) return false;
        const std::string key = record.substr(0, eq), value = record.substr(eq + 1);
        const auto whole = [&](uint64_t &v, bool &has) {
            // The number is read up to the first non-digit. "1700000000.5" gives 1700000000, and a
            // value that does not start with a digit gives 0.
            v = std::strtoull(value.c_str(), nullptr, 10); // an mtime's fraction is left out
            has = true;
        };
        if (key == "path") {
            p.path = value;
            p.has_path = true;
        } else if (key == "linkpath") {
            p.link = value;
            p.has_link = true;
        } else if (key == "size") {
            whole(p.size, p.has_size);
        } else if (key == "uid") {
            whole(p.uid, p.has_uid);
        } else if (key == "gid") {
            whole(p.gid, p.has_gid);
        } else if (key == "mtime") {
            whole(p.mtime, p.has_mtime);
        } else if (key.rfind("SCHILY.xattr.", 0) == 0 || key.rfind("LIBARCHIVE.xattr.", 0) == 0) {
            p.xattrs = true;
        }
    }
    return true;
}

// The error and the path are set, while r.entries keeps the count of entries already handed on.
TarResult stop(TarResult &r, TarError error, std::string path) {
    r.error = error;
    r.path = std::move(path);
    return r;
}

} // namespace

TarResult read_tar(int fd, TarSink &sink) {
    TarResult r;
    Pending pending;
    uint8_t h[kBlock];
    std::vector<uint8_t> buffer(64 * 1024);
    for (;;) {
        // A stream that ends before its all-zero block is a read error. The path reported is a
        // pending long name, if one was read.
        if (!read_all(fd, h, kBlock)) return stop(r, TarError::kRead, pending.path);
        // The first all-zero block ends the archive. Nothing after it is read.
        if (std::all_of(h, h + kBlock, [](uint8_t b) { return b == 0; })) return r; // the end
        if (!checksum_ok(h)) return stop(r, TarError::kBroken, text(h, kName));
        uint64_t size = 0, mode = 0, uid = 0, gid = 0, mtime = 0, major = 0, minor = 0;
        // All five numbers must parse for every header type, including types that use none of
        // them.
        if (!number(h, kSize, size) || !number(h, kMode, mode) || !number(h, kUid, uid) || !number(h, kGid, gid) ||
            !number(h, kMtime, mtime))
            return stop(r, TarError::kBroken, text(h, kName));
        const char type = static_cast<char>(h[kType.at]);
        const bool ustar = std::memcmp(h + kMagic.at, "ustar", 5) == 0;
        std::string name = text(h, kName);
        // A ustar prefix, when present, is joined before the name with a slash.
        if (ustar && h[kPrefix.at]) name = text(h, kPrefix) + "/" + name;
        // The headers that say something of the next entry.
        if (type == 'L' || type == 'K' || type == 'x') {
            if (size > (type == 'x' ? kMaxPaxHeader : kMaxLongName)) return stop(r, TarError::kBroken, name);
            std::string data;
            if (!read_data(fd, size, data)) return stop(r, TarError::kRead, name);
            if (type == 'x') {
                if (!pax(data, pending)) return stop(r, TarError::kBroken, name);
            } else {
                // A GNU long name may carry a trailing NUL inside its size, so the name is cut at
                // the first NUL.
                data = data.substr(0, strnlen(data.c_str(), data.size()));
                (type == 'L' ? pending.path : pending.link) = data;
                (type == 'L' ? pending.has_path : pending.has_link) = true;
            }
            continue;
        }
        if (type == 'g') { // global pax records: nothing the tree holds
            std::string data;
            // Global records are read past, within the same cap, and dropped.
            if (size > kMaxPaxHeader || !read_data(fd, size, data)) return stop(r, TarError::kRead, name);
            continue;
        }
        if (pending.has_path) name = pending.path;
        const std::string link = pending.has_link ? pending.link : text(h, kLinkName);
        if (pending.has_size) size = pending.size;
        if (pending.has_uid) uid = pending.uid;
        if (pending.has_gid) gid = pending.gid;
        if (pending.has_mtime) mtime = pending.mtime;
        const bool xattrs = pending.xattrs;
        // Pending is reset so that nothing said for this entry carries over to the next one.
        pending = Pending{};
        const std::string path = normal_path(name);
        // An empty result means the name had a ".." part, so the entry is rejected as broken.
        if (path.empty()) return stop(r, TarError::kBroken, name);
        TreeEntry e;
        e.path = path;
        // Only the permission and special bits are kept. The kind comes from the type flag.
        e.mode = static_cast<uint16_t>(mode & 07777);
        e.uid = static_cast<uint32_t>(uid);
        e.gid = static_cast<uint32_t>(gid);
        e.mtime = static_cast<uint32_t>(mtime);
        std::string link_path;
        // Only the regular-file types set this, so a link, device or directory reads no bytes
        // after its header and skips no padding.
        uint64_t data = 0; // bytes of the entry in the stream
        switch (type) {
        case '0':
        case '\0':
        case '7':
            e.kind = InodeKind::kFile;
            e.size = size;
            data = size;
            break;
        case '1':
            e.kind = InodeKind::kFile;
            link_path = normal_path(link);
            // A hard link must name a path below the root, never the root itself.
            if (link_path.empty() || link_path == "/") return stop(r, TarError::kBroken, name);
            e.link_to = link_path;
            break;
        case '2':
            e.kind = InodeKind::kSymlink;
            // A symbolic link's target is kept as written, not normalised.
            e.target = link;
            break;
        case '3':
        case '4':
            e.kind = type == '3' ? InodeKind::kCharDevice : InodeKind::kBlockDevice;
            // Major and minor numbers are read only for devices, and each must fit in 32 bits.
            if (!number(h, kMajor, major) || !number(h, kMinor, minor) || major > 0xFFFFFFFFu || minor > 0xFFFFFFFFu)
                return stop(r, TarError::kBroken, name);
            e.major = static_cast<uint32_t>(major);
            e.minor = static_cast<uint32_t>(minor);
            break;
        case '5': e.kind = InodeKind::kDirectory; break;
        case '6': e.kind = InodeKind::kFifo; break;
        // Any other type flag stops the read.
        default: return stop(r, TarError::kUnsupported, name);
        }
        // The sink is told before entry() so that the note belongs to this entry.
        if (xattrs) sink.extended_attributes();
        if (!sink.entry(e)) return stop(r, TarError::kSink, path);
        // The count includes only entries the sink accepted.
        ++r.entries;
        for (uint64_t left = data; left > 0;) {
            // The bytes are passed in pieces of at most the 64 KiB buffer. For example, 150000
            // bytes go as 65536, 65536 and 18928.
            const size_t n = static_cast<size_t>(std::min<uint64_t>(left, buffer.size()));
            if (!read_all(fd, buffer.data(), n)) return stop(r, TarError::kRead, path);
            if (!sink.data(buffer.data(), n)) return stop(r, TarError::kSink, path);
            left -= n;
        }
        if (!skip_padding(fd, data)) return stop(r, TarError::kRead, path);
    }
}

} // namespace tagcore
