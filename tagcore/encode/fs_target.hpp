// SPDX-License-Identifier: GPL-2.0-or-later
// Where a file system is written: a file, read back where the writer compares what it
// wrote (duplicate files), and cut to its final size.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tagcore {

class FsTarget {
  public:
    virtual ~FsTarget() = default;
    virtual bool write(uint64_t at, const uint8_t *bytes, size_t size) = 0;
    virtual bool read(uint64_t at, uint8_t *out, size_t size) = 0;
    virtual bool truncate(uint64_t size) = 0;
};

// An open file, from its start.
class FdTarget final : public FsTarget {
  public:
    explicit FdTarget(int fd) : fd_(fd) {}
    bool write(uint64_t at, const uint8_t *bytes, size_t size) override;
    bool read(uint64_t at, uint8_t *out, size_t size) override;
    bool truncate(uint64_t size) override;

  private:
    int fd_;
};

} // namespace tagcore
