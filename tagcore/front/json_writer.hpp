// SPDX-License-Identifier: GPL-2.0-or-later
// A small JSON writer: one document, two-space indentation, every string escaped.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tagcore {

class JsonWriter {
  public:
    void begin_object();
    void end_object();
    void begin_array();
    void end_array();
    // The name of the next member of the object being written; its value follows
    // (j.key("size").number(n)).
    JsonWriter &key(std::string_view name);
    // Bytes taken as UTF-8: quotes, backslashes and control characters (C0, DEL and C1,
    // which a terminal may act on) escaped; every byte that does not begin a well-formed
    // UTF-8 sequence replaced by U+FFFD.
    void string(std::string_view text);
    void number(uint64_t value);
    void boolean(bool value);
    void null();
    // The document with its final line end.
    std::string finish() const { return out_ + "\n"; }

  private:
    void start_value();
    void close(char bracket);

    std::string out_;
    std::vector<bool> empty_; // per open object or array: nothing written in it yet
    bool after_key_ = false;
};

// The bytes as upper-case hexadecimal, two digits a byte.
std::string hex_bytes(std::string_view bytes);

// A file's name as two members: name, as UTF-8 (string()), and name_hex, its bytes
// (hex_bytes()), so that a name that is not UTF-8 can be found again.
void name_members(JsonWriter &j, std::string_view name);

} // namespace tagcore
