/*
 * Judges an address by its text alone, without resolving any name, and refuses whatever it does
 * not recognise.
 */
#include "platform/updates.h"

#include <algorithm>

namespace tessadex::platform {

bool isAllowedUrl(std::string_view url) {
    // Spaces, control characters and DEL are refused wherever they stand.
    if (url.size() > 2048 ||
        std::any_of(url.begin(), url.end(), [](char c) { return static_cast<unsigned char>(c) <= ' ' || c == 127; }))
        return false;
    const bool https = url.starts_with("https://");
    if (!https && !url.starts_with("http://")) return false;
    auto rest = url.substr(https ? 8 : 7);
    const auto authority = rest.substr(0, rest.find_first_of("/?#"));
    // User information is refused because the cut at the colon below would turn "localhost:x@host"
    // into "localhost".
    if (authority.empty() || authority.find('@') != std::string_view::npos) return false;
    if (https) return true;
    // The host without its port; an IPv6 address keeps its brackets.
    const auto host = authority.starts_with("[") ? authority.substr(0, authority.find(']') + 1)
                                                 : authority.substr(0, authority.find(':'));
    return host == "127.0.0.1" || host == "localhost" || host == "[::1]";
}

} // namespace tessadex::platform
