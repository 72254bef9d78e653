/*
 * Turns the text of an update feed into releases and decides whether a feed or package carries the
 * publisher's signature. parseFeed hands each list entry to parseRelease, and the first bad entry
 * refuses the whole list. parseFeed checks no signature itself, so a caller runs
 * verifyFeedSignature on the same bytes beforehand. A release that newestApplicable picks later
 * supplies the size, digest and signature that refusePackage holds the download against.
 */
#include "updates/update_feed.h"

#include "platform/updates.h"

#include <nlohmann/json.hpp>
#include <sodium.h>

#include <algorithm>
#include <charconv>

namespace tessadex::updates {

namespace {

// The static runs sodium_init once, on first use, and keeps the outcome. The library returns 0 on
// a first start and 1 when already started, so just a negative result is a failure.
bool sodiumReady() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// The length is compared first, so 32 bytes need exactly 64 digits. No characters are ignored, so
// a space or colon between digits fails. On failure out may be partly written and must not be
// used.
template <std::size_t N> bool fromHex(std::string_view hex, std::array<unsigned char, N>& out) {
    std::size_t length = 0;
    return hex.size() == 2 * N &&
           sodium_hex2bin(out.data(), N, hex.data(), hex.size(), nullptr, &length, nullptr) == 0 && length == N;
}

template <std::size_t N> bool fromBase64(std::string_view text, std::array<unsigned char, N>& out) {
    // Trailing white space is allowed: a signature file usually ends with a newline.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.remove_suffix(1);
    // For 64 bytes the text is 88 characters, padding included. Line breaks inside it are refused,
    // as no characters are ignored.
    std::size_t length = 0;
    const char* end = nullptr;
    // Because an end pointer is passed, the decoder stops at a foreign character without reporting
    // an error. The comparison of end with the end of the text is what refuses trailing rubbish.
    return sodium_base642bin(out.data(), N, text.data(), text.size(), nullptr, &length, &end,
                             sodium_base64_VARIANT_ORIGINAL) == 0 &&
           length == N && end == text.data() + text.size();
}

// A library that did not start counts as a failed verification.
bool verify(std::string_view message, const std::array<unsigned char, 64>& signature, const PublicKey& key) {
    return sodiumReady() &&
           crypto_sign_verify_detached(signature.data(), reinterpret_cast<const unsigned char*>(message.data()),
                                       message.size(), key.data()) == 0;
}

// A text field that must be present and a string.
const std::string* textField(const nlohmann::json& object, const char* key) {
    // The result points into the JSON object and is valid as long as that object is.
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
}

// Returns the release, or the reason for refusing it. The version is read first because the later
// messages name the release by it.
std::variant<Release, std::string> parseRelease(const nlohmann::json& entry) {
    if (!entry.is_object()) return std::string("a release is not an object");
    Release release;
    const auto* version = textField(entry, "version");
    const auto parsed = version ? Version::parse(*version) : std::nullopt;
    if (!parsed) return std::string("a release has no valid version");
    release.version = *parsed;
    const auto* url = textField(entry, "url");
    if (!url || !platform::isAllowedUrl(*url)) return "release " + parsed->text() + " has no valid download address";
    release.url = *url;
    // The type is tested before get, which throws on a mismatch. A negative number, a fraction or
    // a quoted number is refused here, and so are 0 and anything above 512 MiB.
    const auto size = entry.find("size");
    if (size == entry.end() || !size->is_number_unsigned() || size->get<std::uint64_t>() == 0 ||
        size->get<std::uint64_t>() > maxPackageBytes)
        return "release " + parsed->text() + " has no valid size";
    release.size = size->get<std::uint64_t>();
    const auto* sha256 = textField(entry, "sha256");
    if (!sha256 || !fromHex(*sha256, release.sha256)) return "release " + parsed->text() + " has no valid SHA-256";
    const auto* signature = textField(entry, "signature");
    if (!signature || !fromBase64(*signature, release.signature))
        return "release " + parsed->text() + " has no valid signature";
    // Notes may be missing, which leaves them empty, but a notes field of another type refuses the
    // release.
    if (const auto* notes = textField(entry, "notes")) {
        if (notes->size() > maxNotesBytes) return "release " + parsed->text() + " has overlong notes";
        release.notes = *notes;
    } else if (entry.contains("notes")) {
        return "release " + parsed->text() + " has notes that are not text";
    }
    if (entry.contains("minimumSystem")) {
        const auto* minimum = textField(entry, "minimumSystem");
        // A system release such as "12" or "12.4" reads as 12.0.0 or 12.4.0.
        std::string padded = minimum ? *minimum : std::string();
        // "12" has no dots and gains ".0" twice, "12.4" gains it once and "12.4.1" not at all. A
        // value that is not text becomes ".0.0", whose empty first part makes the parse below
        // fail.
        for (auto dots = std::count(padded.begin(), padded.end(), '.'); dots < 2; ++dots) padded += ".0";
        release.minimumSystem = Version::parse(padded);
        if (!release.minimumSystem) return "release " + parsed->text() + " has no valid minimum system";
    }
    return release;
}

} // namespace

std::optional<Version> Version::parse(std::string_view text) {
    Version version;
    for (std::size_t i = 0; i < 3; ++i) {
        const auto dot = text.find('.');
        // Three parts exactly: a dot after each of the first two, none after the last.
        if ((i < 2) != (dot != std::string_view::npos)) return std::nullopt;
        // In the last round dot is npos, so this takes the rest of the text.
        const auto part = text.substr(0, dot);
        // Nine digits reach at most 999999999, which fits 32 bits, so the conversion below cannot
        // overflow and its result needs no check. "0" passes and "01" does not.
        if (part.empty() || part.size() > 9 || (part.size() > 1 && part[0] == '0') ||
            !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return std::nullopt;
        std::from_chars(part.data(), part.data() + part.size(), version.parts[i]);
        if (i < 2) text.remove_prefix(dot + 1);
    }
    return version;
}

std::string Version::text() const {
    // Gives back exactly the text that parse accepted, since leading zeros are refused there.
    // Versions can therefore be compared as text too.
    return std::to_string(parts[0]) + "." + std::to_string(parts[1]) + "." + std::to_string(parts[2]);
}

FeedResult parseFeed(std::string_view json) {
    // Checked before parsing, so an oversized text never becomes a document in memory.
    if (json.size() > maxFeedBytes) return std::string("the update list is too large");
    // With exceptions off, malformed JSON yields a discarded value, which the object test below
    // catches.
    const auto document = nlohmann::json::parse(json, nullptr, false);
    if (!document.is_object()) return std::string("the update list is not readable");
    const auto releases = document.find("releases");
    if (releases == document.end() || !releases->is_array()) return std::string("the update list names no releases");
    if (releases->size() > maxReleases) return std::string("the update list names too many releases");
    std::vector<Release> result;
    for (const auto& entry : *releases) {
        auto release = parseRelease(entry);
        if (auto* error = std::get_if<std::string>(&release)) return "the update list is not valid: " + *error;
        result.push_back(std::move(std::get<Release>(release)));
    }
    return result;
}

std::optional<PublicKey> parsePublicKey(std::string_view hex) {
    PublicKey key;
    return fromHex(hex, key) ? std::optional(key) : std::nullopt;
}

// The signature covers the feed's exact bytes, so the feed must be passed as fetched, not
// reformatted.
bool verifyFeedSignature(std::string_view feed, std::string_view signatureText, const PublicKey& key) {
    std::array<unsigned char, 64> signature{};
    return fromBase64(signatureText, signature) && verify(feed, signature, key);
}

std::optional<std::string> refusePackage(std::string_view package, const Release& release, const PublicKey& key) {
    // The cheapest test comes first, and it gives a clearer reason for a cut-off download than a
    // wrong checksum would.
    if (package.size() != release.size)
        return package.size() < release.size ? "the download is incomplete" : "the download is larger than announced";
    std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
    if (!sodiumReady()) return "the signature library did not start";
    crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(package.data()), package.size());
    if (sodium_memcmp(digest.data(), release.sha256.data(), digest.size()) != 0)
        return "the download does not match its checksum";
    // This signature is made over the package itself, not over its digest.
    if (!verify(package, release.signature, key)) return "the download is not signed by Tessadex";
    return std::nullopt;
}

std::optional<Release> newestApplicable(const std::vector<Release>& releases, const Version& running,
                                        const std::optional<Version>& system) {
    std::optional<Release> best;
    for (const auto& release : releases) {
        if (release.version <= running) continue;
        // A release is passed over when both versions are known and the system's is lower. With
        // system 12.0.0, a minimum of 12.4.0 rules it out.
        if (system && release.minimumSystem && *system < *release.minimumSystem) continue;
        // Parts compare as numbers, so 1.10.0 beats 1.9.0. Of two entries with the same version
        // the earlier one stays.
        if (!best || best->version < release.version) best = release;
    }
    return best;
}

} // namespace tessadex::updates
