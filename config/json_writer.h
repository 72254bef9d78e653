#pragma once
// A small writer for pretty-printed JSON (two-space indent, one key or element per
// line, "key": value). The configuration's encoder calls it with keys already in
// sorted order; building a document tree first costs several times more.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tessadex {

class JsonWriter {
public:
    void beginObject() { open('{'); }
    void endObject() { close('}'); }
    void beginArray() { open('['); }
    void endArray() { close(']'); }
    void key(std::string_view name);

    void string(std::string_view text); // invalid UTF-8 becomes U+FFFD
    void number(double value);          // shortest text that reads back to the same double
    void integer(std::int64_t value);
    void boolean(bool value);

    // The document, with a final newline.
    std::string finish();

private:
    void beforeValue();
    void open(char bracket);
    void quote(std::string_view text);
    void close(char bracket);
    void indent(size_t depth);

    std::string out_;
    std::vector<bool> empty_; // per open container: nothing written yet
    bool afterKey_ = false;
};

} // namespace tessadex
