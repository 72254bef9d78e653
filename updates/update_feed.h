#pragma once
// The update feed: a JSON list of releases, signed as a whole with Ed25519, each
// release's package signed too. Everything here is a decision on bytes already
// fetched: reading the feed strictly, comparing versions, and checking a feed or a
// package against the publisher's public key. Nothing is trusted until it verifies.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tessadex::updates {

// Bounds on what a feed may hold, so a hostile server cannot make us hold much.
inline constexpr std::uint64_t maxFeedBytes = 1 << 20;
inline constexpr std::uint64_t maxPackageBytes = 512ull << 20;
inline constexpr std::size_t maxNotesBytes = 64 << 10;
inline constexpr std::size_t maxReleases = 1000;

// MAJOR.MINOR.PATCH, digits only, no leading zeros, each part at most nine digits.
struct Version {
    std::array<std::uint32_t, 3> parts{};
    static std::optional<Version> parse(std::string_view text);
    std::string text() const;
    auto operator<=>(const Version&) const = default;
};

struct Release {
    Version version;
    std::string url;
    std::uint64_t size = 0;
    std::array<unsigned char, 32> sha256{};
    std::array<unsigned char, 64> signature{};
    std::string notes;
    std::optional<Version> minimumSystem; // the lowest system release it runs on
};

// A feed read, or why it cannot be.
using FeedResult = std::variant<std::vector<Release>, std::string>;
FeedResult parseFeed(std::string_view json);

// The publisher's key from its text form (64 hex digits); none when malformed.
using PublicKey = std::array<unsigned char, 32>;
std::optional<PublicKey> parsePublicKey(std::string_view hex);

// The detached signature served beside the feed: base64 text of 64 bytes.
bool verifyFeedSignature(std::string_view feed, std::string_view signatureText, const PublicKey& key);

// Why a downloaded package is refused; none when its size, SHA-256 and signature all match.
std::optional<std::string> refusePackage(std::string_view package, const Release& release, const PublicKey& key);

// The newest release newer than `running` that runs on `system` (any, when unknown).
std::optional<Release> newestApplicable(const std::vector<Release>& releases, const Version& running,
                                        const std::optional<Version>& system);

} // namespace tessadex::updates
