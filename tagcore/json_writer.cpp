// SPDX-License-Identifier: GPL-2.0-or-later
// A small JSON writer.
#include "tagcore/json_writer.hpp"

#include <cstdio>

namespace tagcore {

namespace {

// Length of the valid UTF-8 sequence at the start of text, or 0 when its first byte
// starts none (overlong forms, surrogates and values above U+10FFFF are not valid).
size_t utf8_sequence(std::string_view text) {
    // Past the end of text this yields 0, which lies outside every continuation range, so a
    // sequence cut short by the end of text is rejected (returns 0) rather than read out of
    // bounds.
    auto byte = [&](size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
    auto continuation = [&](size_t i, unsigned lo = 0x80, unsigned hi = 0xBF) {
        return byte(i) >= lo && byte(i) <= hi && i < text.size();
    };
    const unsigned b = byte(0);
    if (b < 0x80) return 1;
    // Lead bytes 0x80 to 0xC1 reach the final return 0: 0x80 to 0xBF are continuation bytes, and
    // 0xC0 and 0xC1 could only start overlong two-byte forms.
    if (b >= 0xC2 && b <= 0xDF) return continuation(1) ? 2 : 0;
    if (b >= 0xE0 && b <= 0xEF) {
        // The second byte's range is narrowed at the edges. After 0xE0 it must be 0xA0 to 0xBF,
        // which rules out overlong forms. After 0xED it must be 0x80 to 0x9F, which rules out
        // surrogates, so ED A0 80 gives 0.
        const unsigned lo = b == 0xE0 ? 0xA0 : 0x80, hi = b == 0xED ? 0x9F : 0xBF;
        return continuation(1, lo, hi) && continuation(2) ? 3 : 0;
    }
    if (b >= 0xF0 && b <= 0xF4) {
        // After 0xF0 the second byte must be 0x90 or above, which rules out overlong forms. After
        // 0xF4 it must be 0x8F or below, which keeps the value at or under U+10FFFF.
        const unsigned lo = b == 0xF0 ? 0x90 : 0x80, hi = b == 0xF4 ? 0x8F : 0xBF;
        return continuation(1, lo, hi) && continuation(2) && continuation(3) ? 4 : 0;
    }
    return 0;
}

// Takes only single-byte sequences; string() passes it bytes below 0x80.
void append_escaped(std::string &out, unsigned char c) {
    switch (c) {
    case '"': out += "\\\""; return;
    case '\\': out += "\\\\"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    case '\b': out += "\\b"; return;
    case '\f': out += "\\f"; return;
    }
    if (c < 0x20 || c == 0x7F) {
        char code[8];
        std::snprintf(code, sizeof code, "\\u%04x", c);
        out += code;
        return;
    }
    out += static_cast<char>(c);
}

} // namespace

// empty_ holds one flag per open container, true until that container gets its first value. A
// value right after a key stays on the key's line. A top-level value gets no separator. Any other
// value gets a comma (unless it is the first), then a new line indented two spaces per open level.
void JsonWriter::start_value() {
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (empty_.empty()) return;
    if (!empty_.back()) out_ += ',';
    empty_.back() = false;
    out_ += '\n';
    out_.append(2 * empty_.size(), ' ');
}

// Needs an open container. An empty one closes right after its opener, as "{}". Otherwise the
// bracket goes on its own line, indented to the opener's level, which is measured after the pop.
void JsonWriter::close(char bracket) {
    const bool was_empty = empty_.back();
    empty_.pop_back();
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

// The name goes through string(), so it is separated and indented like a value. after_key_ then
// stops the next value from adding a separator of its own.
void JsonWriter::key(std::string_view name) {
    string(name);
    out_ += ": ";
    after_key_ = true;
}

void JsonWriter::string(std::string_view text) {
    start_value();
    out_ += '"';
    while (!text.empty()) {
        const size_t n = utf8_sequence(text);
        if (n == 0) {
            // Exactly one byte is replaced at a time, so two stray bytes such as C3 C3 give two
            // U+FFFD.
            out_ += "\xEF\xBF\xBD"; // U+FFFD in place of the byte
            text.remove_prefix(1);
        } else if (n == 1) {
            append_escaped(out_, static_cast<unsigned char>(text[0]));
            text.remove_prefix(1);
        } else {
            out_.append(text.substr(0, n));
            text.remove_prefix(n);
        }
    }
    out_ += '"';
}

void JsonWriter::number(uint64_t value) {
    start_value();
    out_ += std::to_string(value);
}

void JsonWriter::signed_number(int64_t value) {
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

// Writes two uppercase digits per byte, high half first: 0x0A becomes "0A". Empty input gives an
// empty result.
std::string hex_bytes(std::string_view bytes) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    for (const char c : bytes) {
        const unsigned char b = static_cast<unsigned char>(c);
        hex += kDigits[b >> 4];
        hex += kDigits[b & 0xF];
    }
    return hex;
}

} // namespace tagcore
