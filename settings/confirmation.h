#pragma once
// A question asked before a change that cannot be undone: its texts, and the button
// that makes the change.

#include <string_view>

namespace tessadex {

struct Confirmation {
    std::string_view title;
    std::string_view message;
    std::string_view destructiveButton;
    std::string_view cancelButton;
};

} // namespace tessadex
