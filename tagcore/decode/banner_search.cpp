// SPDX-License-Identifier: GPL-2.0-or-later
// The kernel's banner in its decoded bytes, found across chunk boundaries.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "tagcore/decode/kernel_decode.hpp"

namespace tagcore {

namespace {

constexpr std::string_view kNeedle = "Linux version ";

// Appends the banner's bytes from text on, up to its end.
void take(BannerSearch &search, std::string_view text) {
    for (const char c : text) {
        if (c == '\n' || c == '\0' || search.found->size() >= kMaxBannerSize) {
            search.complete = true;
            return;
        }
        search.found->push_back(c);
    }
}

} // namespace

void banner_feed(BannerSearch &search, const uint8_t *data, size_t size) {
    if (search.complete || size == 0) return;
    const std::string_view chunk(reinterpret_cast<const char *>(data), size);
    if (search.found) return take(search, chunk);
    // A needle that starts in the tail and ends in this chunk.
    const std::string joined = search.tail + std::string(chunk.substr(0, kNeedle.size() - 1));
    size_t at = joined.find(kNeedle);
    if (at != std::string::npos && at < search.tail.size()) {
        search.found.emplace();
        take(search, std::string_view(joined).substr(at));
        if (!search.complete) take(search, chunk.substr(joined.size() - search.tail.size()));
        return;
    }
    at = chunk.find(kNeedle);
    if (at != std::string_view::npos) {
        search.found.emplace();
        return take(search, chunk.substr(at));
    }
    const std::string last =
        search.tail + std::string(chunk.substr(chunk.size() - std::min(chunk.size(), kNeedle.size() - 1)));
    search.tail = last.substr(last.size() - std::min(last.size(), kNeedle.size() - 1));
}

} // namespace tagcore
