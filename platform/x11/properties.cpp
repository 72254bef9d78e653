/*
 * Turns raw property replies into checked values. The batched read sends its requests first and
 * then collects the replies in the same order; the single read and the typed getters go through it
 * and hand the bytes to pure converters, which test type, format and length before decoding. A
 * failed read yields none, while a window that lacks the property yields a value of type None, so
 * a caller can tell the two apart.
 */
#include "platform/x11/properties.h"

#include <algorithm>
#include <cstring>

namespace tessadex::x11 {

// Rebuilds each code point rather than only matching bit patterns, as the range checks at the end
// of the loop need its value. Empty text is valid.
bool isValidUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        std::uint32_t codePoint = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        }
        // The lead byte's high bits give the length and its low bits start the code point: 0xC3
        // gives length 2 and the value 3. A stray continuation byte such as 0x80 matches no case
        // and fails.
        if ((lead & 0xE0) == 0xC0) {
            length = 2;
            codePoint = lead & 0x1Fu;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            codePoint = lead & 0x0Fu;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            codePoint = lead & 0x07u;
        } else {
            return false;
        }
        // Checked before the continuation bytes are read, so a sequence cut off by the end of the
        // text fails instead of being read past it.
        if (i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            // Each continuation byte adds six bits: 0xC3 0xA9 gives 3 << 6 | 0x29, which is 0xE9.
            codePoint = (codePoint << 6) | (next & 0x3Fu);
        }
        // Overlong forms, surrogates and values past Unicode are not text.
        static constexpr std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        // The table is indexed by length: 0xC0 0x80 decodes to 0, below the 0x80 that two bytes
        // must at least reach, and is refused.
        if (codePoint < smallest[length] || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

std::optional<std::vector<std::uint32_t>> asCardinals(const PropertyValue& value, xcb_atom_t type, std::size_t minCount,
                                                      std::size_t maxCount) {
    if (value.type != type || value.format != 32 || value.bytes.size() % 4 != 0) return std::nullopt;
    // Capped before the minimum is tested: with both bounds at 1, a value of two items yields its
    // first.
    const std::size_t count = std::min(value.bytes.size() / 4, maxCount);
    if (count < minCount) return std::nullopt;
    std::vector<std::uint32_t> items(count);
    // Copied because a byte buffer is not typed as 32-bit items; skipped when empty, as data() may
    // then be null, which memcpy does not allow.
    if (count > 0) std::memcpy(items.data(), value.bytes.data(), count * 4);
    return items;
}

namespace {

// Text properties may hold several NUL-separated strings; the first one is the text.
std::string_view firstString(const PropertyValue& value) {
    std::string_view text(reinterpret_cast<const char*>(value.bytes.data()), value.bytes.size());
    // Without a NUL, find returns npos and substr keeps the whole text.
    return text.substr(0, text.find('\0'));
}

// A Latin-1 byte equals its code point, so one from 0x80 up takes exactly two bytes in UTF-8: 0xE9
// becomes 0xC3 0xA9.
std::string latin1ToUtf8(std::string_view text) {
    std::string utf8;
    utf8.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            utf8 += c;
        } else {
            utf8 += static_cast<char>(0xC0 | (byte >> 6));
            utf8 += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return utf8;
}

} // namespace

std::string textFromBytes(std::string_view bytes) {
    return isValidUtf8(bytes) ? std::string(bytes) : latin1ToUtf8(bytes);
}

std::optional<std::string> asLatin1(const PropertyValue& value) {
    if (value.truncated || value.type != XCB_ATOM_STRING || value.format != 8) return std::nullopt;
    return latin1ToUtf8(firstString(value));
}

std::optional<std::pair<std::string, std::string>> asWmClass(const PropertyValue& value) {
    if (value.truncated || value.type != XCB_ATOM_STRING || value.format != 8) return std::nullopt;
    std::string_view text(reinterpret_cast<const char*>(value.bytes.data()), value.bytes.size());
    const std::size_t split = text.find('\0');
    // The first NUL is required, as nothing else tells instance from class. A class without its
    // closing NUL runs to the end of the value.
    if (split == std::string_view::npos) return std::nullopt;
    std::string_view instance = text.substr(0, split);
    std::string_view rest = text.substr(split + 1);
    std::string_view className = rest.substr(0, rest.find('\0'));
    return std::pair{latin1ToUtf8(instance), latin1ToUtf8(className)};
}

std::optional<PropertyValue> Properties::read(xcb_window_t window, xcb_atom_t property, std::size_t maxBytes) {
    // One request gives exactly one entry, so front() exists even when the read failed.
    return std::move(read({Request{window, property, maxBytes}}).front());
}

std::vector<std::optional<PropertyValue>> Properties::read(const std::vector<Request>& requests) {
    xcb_connection_t* c = connection_.get();
    std::vector<std::optional<xcb_get_property_cookie_t>> cookies;
    for (const Request& request : requests) {
        if (request.window == XCB_WINDOW_NONE || request.property == XCB_ATOM_NONE) {
            // An empty cookie keeps the place of a request that is not sent, so results still line
            // up with requests by index.
            cookies.emplace_back();
            continue;
        }
        // The protocol counts length in units of four bytes, rounded up here: a bound of 5 asks
        // for 2 units, so up to 8 bytes may come back.
        const auto longs = static_cast<std::uint32_t>((request.maxBytes + 3) / 4);
        cookies.push_back(
            xcb_get_property(c, 0, request.window, request.property, XCB_GET_PROPERTY_TYPE_ANY, 0, longs));
    }
    std::vector<std::optional<PropertyValue>> values;
    for (const auto& cookie : cookies) {
        // Each entry starts as none and stays so if the reply is an error or its format is
        // unknown.
        values.emplace_back();
        if (!cookie) continue;
        Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(c, *cookie, nullptr));
        if (!reply) continue;
        // Tested before the format, because a missing property is reported with format 0 and would
        // otherwise read as a failure.
        if (reply->type == XCB_ATOM_NONE) {
            values.back() = PropertyValue{}; // the window has no such property
            continue;
        }
        if (reply->format != 8 && reply->format != 16 && reply->format != 32) continue;
        const auto length = static_cast<std::size_t>(xcb_get_property_value_length(reply.get()));
        const auto* data = static_cast<const std::uint8_t*>(xcb_get_property_value(reply.get()));
        PropertyValue& value = values.back().emplace();
        value.type = reply->type;
        value.format = reply->format;
        value.bytes.assign(data, data + length);
        value.truncated = reply->bytes_after > 0;
    }
    return values;
}

std::optional<std::vector<std::uint32_t>> Properties::cardinals(xcb_window_t window, std::string_view property,
                                                                xcb_atom_t type, std::size_t minCount,
                                                                std::size_t maxCount) {
    // Truncation is no reason to refuse here: the leading maxCount items are all that is wanted.
    auto value = read(window, connection_.atom(property), maxCount * 4);
    if (!value) return std::nullopt;
    return asCardinals(*value, type, minCount, maxCount);
}

std::optional<std::uint32_t> Properties::cardinal(xcb_window_t window, std::string_view property, xcb_atom_t type) {
    auto items = cardinals(window, property, type, 1, 1);
    if (!items) return std::nullopt;
    return items->front();
}

std::optional<xcb_window_t> Properties::window(xcb_window_t window, std::string_view property) {
    auto value = cardinal(window, property, XCB_ATOM_WINDOW);
    if (!value || *value == XCB_WINDOW_NONE) return std::nullopt;
    return *value;
}

std::optional<std::vector<xcb_atom_t>> Properties::atoms(xcb_window_t window, std::string_view property) {
    auto value = read(window, connection_.atom(property), maxListItems * 4);
    if (!value) return std::nullopt;
    return asCardinals(*value, XCB_ATOM_ATOM, 0, maxListItems).value_or(std::vector<xcb_atom_t>{});
}

std::optional<std::pair<std::string, std::string>> Properties::wmClass(xcb_window_t window) {
    // A value longer than the bound comes back marked truncated, and asWmClass refuses it.
    auto value = read(window, XCB_ATOM_WM_CLASS, maxTextBytes);
    if (!value) return std::nullopt;
    return asWmClass(*value);
}

} // namespace tessadex::x11
