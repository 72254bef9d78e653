/*
 * Builds JSON text by appending to one string as the caller walks its data. Keys and values pass
 * through beforeValue, which decides from the stack of open containers and the after-key flag
 * whether a comma and a new line are due. Calls must nest properly: each key is followed by its
 * value, and each open container is closed before finish.
 */
#include "config/json_writer.h"

#include <charconv>
#include <cmath>

namespace tessadex {

namespace {

// Length of the valid UTF-8 sequence at s[i], or 0 when it is not one.
size_t utf8Length(std::string_view s, size_t i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = byte(i);
    size_t length;
    std::uint32_t point;
    if (c < 0x80) return 1;
    if ((c & 0xE0) == 0xC0)
        length = 2, point = c & 0x1F;
    else if ((c & 0xF0) == 0xE0)
        length = 3, point = c & 0x0F;
    else if ((c & 0xF8) == 0xF0)
        length = 4, point = c & 0x07;
    else
        return 0;
    // A sequence cut off by the end of the text is refused here, before its missing bytes are
    // read.
    if (i + length > s.size()) return 0;
    for (size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        point = (point << 6) | (byte(i + k) & 0x3F);
    }
    // Overlong forms, surrogates and values past Unicode are not characters.
    static constexpr std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    // The table is indexed by length. C0 80 decodes to 0, below the 0x80 that two bytes must
    // reach, so it is refused.
    if (point < smallest[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return 0;
    return length;
}

} // namespace

void JsonWriter::indent(size_t depth) {
    out_ += '\n';
    out_.append(2 * depth, ' ');
}

void JsonWriter::beforeValue() {
    // The key has already placed the comma and indentation for the pair, so its value follows on
    // the same line.
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    // The outermost value has no container, hence no separator or line break before it.
    if (empty_.empty()) return;
    if (!empty_.back()) out_ += ',';
    empty_.back() = false;
    indent(empty_.size());
}

void JsonWriter::open(char bracket) {
    beforeValue();
    out_ += bracket;
    // Pushed after beforeValue, which must still see the parent container on top.
    empty_.push_back(true);
}

// Needs an open container. An empty one closes on the same line, as [] or {}; otherwise the
// bracket takes the parent's depth, which is why the pop comes first.
void JsonWriter::close(char bracket) {
    const bool wasEmpty = empty_.back();
    empty_.pop_back();
    if (!wasEmpty) indent(empty_.size());
    out_ += bracket;
}

void JsonWriter::key(std::string_view name) {
    beforeValue();
    quote(name);
    out_ += ": ";
    afterKey_ = true;
}

void JsonWriter::string(std::string_view text) {
    beforeValue();
    quote(text);
}

void JsonWriter::quote(std::string_view text) {
    out_ += '"';
    static constexpr char hex[] = "0123456789abcdef";
    for (size_t i = 0; i < text.size();) {
        // Most text is plain ASCII: copy such runs whole.
        size_t run = i;
        // Where char is signed, bytes from 0x80 up are negative and fail the first test; where it
        // is unsigned, they fail the second.
        while (run < text.size() && text[run] >= 0x20 && text[run] < 0x7F && text[run] != '"' && text[run] != '\\')
            ++run;
        if (run > i) {
            out_.append(text.substr(i, run - i));
            i = run;
            continue;
        }
        const unsigned char c = static_cast<unsigned char>(text[i]);
        switch (c) {
        case '"':
            out_ += "\\\"";
            ++i;
            continue;
        case '\\':
            out_ += "\\\\";
            ++i;
            continue;
        case '\b':
            out_ += "\\b";
            ++i;
            continue;
        case '\f':
            out_ += "\\f";
            ++i;
            continue;
        case '\n':
            out_ += "\\n";
            ++i;
            continue;
        case '\r':
            out_ += "\\r";
            ++i;
            continue;
        case '\t':
            out_ += "\\t";
            ++i;
            continue;
        default:
            break;
        }
        if (c < 0x20) {
            out_ += "\\u00";
            out_ += hex[c >> 4];
            out_ += hex[c & 0x0F];
            ++i;
            continue;
        }
        const size_t length = utf8Length(text, i);
        if (length == 0) {
            // One replacement per bad byte, then decoding resumes at the next: E2 82 at the end of
            // the text gives two.
            out_ += "\xEF\xBF\xBD";
            ++i;
        } else {
            out_.append(text.substr(i, length));
            i += length;
        }
    }
    out_ += '"';
}

void JsonWriter::number(double value) {
    beforeValue();
    if (!std::isfinite(value)) {
        out_ += "null"; // JSON has no text for these; the decoder rejects them
        return;
    }
    char buffer[32];
    // Whole numbers (0, 1, the gap) are common and cheap to write exactly.
    if (value == std::trunc(value) && std::abs(value) < 1e15 && !std::signbit(value)) {
        const auto whole = std::to_chars(buffer, buffer + sizeof buffer, static_cast<std::int64_t>(value));
        out_.append(buffer, whole.ptr);
        out_ += ".0";
        return;
    }
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    const std::string_view text(buffer, static_cast<size_t>(result.ptr - buffer));
    out_ += text;
    // Keep doubles recognisable as such: 8 is written 8.0.
    if (text.find_first_of(".e") == std::string_view::npos) out_ += ".0";
}

void JsonWriter::integer(std::int64_t value) {
    beforeValue();
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out_.append(buffer, result.ptr);
}

void JsonWriter::boolean(bool value) {
    beforeValue();
    out_ += value ? "true" : "false";
}

// Moves the text out, so the writer is spent after this call.
std::string JsonWriter::finish() {
    out_ += '\n';
    return std::move(out_);
}

} // namespace tessadex
