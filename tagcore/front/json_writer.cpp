// SPDX-License-Identifier: GPL-2.0-or-later
// A small JSON writer.
#include "tagcore/front/json_writer.hpp"

#include <cstdio>

#include "tagcore/text/utf8.hpp"

namespace tagcore {

namespace {

// A control character, a quote or a backslash as an escape: the short forms where JSON
// has them, else \u and four hexadecimal digits.
void append_escaped(std::string &out, uint32_t c) {
    switch (c) {
    case '"': out += "\\\""; return;
    case '\\': out += "\\\\"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    case '\b': out += "\\b"; return;
    case '\f': out += "\\f"; return;
    }
    char code[8];
    std::snprintf(code, sizeof code, "\\u%04x", static_cast<unsigned>(c));
    out += code;
}

} // namespace

void JsonWriter::start_value() {
    // A value right after a key stays on the key's line, after the ": " that key() wrote.
    if (after_key_) {
        after_key_ = false;
        return;
    }
    // At the top level, with nothing open, a value needs neither comma nor indentation.
    if (empty_.empty()) return;
    if (!empty_.back()) out_ += ',';
    empty_.back() = false;
    out_ += '\n';
    // Each open level indents by two spaces; for the second member of a top-level object this
    // writes ",\n  ".
    out_.append(2 * empty_.size(), ' ');
}

void JsonWriter::close(char bracket) {
    // Must match an earlier begin_object() or begin_array(), since it reads the innermost level.
    const bool was_empty = empty_.back();
    empty_.pop_back();
    // An empty container closes right after its opening bracket, as "{}" or "[]"; otherwise the
    // bracket goes on its own line at the enclosing level's indentation.
    if (!was_empty) {
        out_ += '\n';
        out_.append(2 * empty_.size(), ' ');
    }
    out_ += bracket;
}

void JsonWriter::begin_object() {
    start_value();
    out_ += '{';
    empty_.push_back(true);
}

void JsonWriter::end_object() { close('}'); }

void JsonWriter::begin_array() {
    start_value();
    out_ += '[';
    empty_.push_back(true);
}

void JsonWriter::end_array() { close(']'); }

JsonWriter &JsonWriter::key(std::string_view name) {
    // The name goes through string(), so it gets the member's comma and indentation and the same
    // escaping as any value.
    string(name);
    out_ += ": ";
    after_key_ = true;
    return *this;
}

void JsonWriter::string(std::string_view text) {
    start_value();
    out_ += '"';
    while (!text.empty()) {
        uint32_t code = 0;
        // A length of zero marks a byte that does not begin a well-formed sequence.
        const size_t n = utf8_sequence(text, code);
        if (n == 0)
            out_ += "\xEF\xBF\xBD"; // U+FFFD in place of the byte
        else if (is_control(code) || code == '"' || code == '\\')
            append_escaped(out_, code);
        else
            out_.append(text.substr(0, n));
        // After a bad byte only that byte is skipped, so the next one is tried as the start of a
        // new sequence: "\xC3A" becomes U+FFFD followed by "A".
        text.remove_prefix(n == 0 ? 1 : n);
    }
    out_ += '"';
}

void JsonWriter::number(uint64_t value) {
    start_value();
    out_ += std::to_string(value);
}

void JsonWriter::boolean(bool value) {
    start_value();
    out_ += value ? "true" : "false";
}

void JsonWriter::null() {
    start_value();
    out_ += "null";
}

std::string hex_bytes(std::string_view bytes) {
    // The high nibble comes first: byte 0xE9 gives "E9", and an empty input gives an empty string.
    static const char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    for (const char c : bytes) {
        const unsigned char b = static_cast<unsigned char>(c);
        hex += kDigits[b >> 4];
        hex += kDigits[b & 0xF];
    }
    return hex;
}

void name_members(JsonWriter &j, std::string_view name) {
    // Writes two key and value pairs, so it must be called while an object is open.
    j.key("name").string(name);
    j.key("name_hex").string(hex_bytes(name));
}

} // namespace tagcore
