// The update feed read strictly, and feeds and packages checked against the key.

#include "updates/update_feed.h"

#include "platform/updates.h"

#include "support/update_publisher.h"

#include <gtest/gtest.h>

namespace tessadex::updates {
namespace {

using platform::isAllowedUrl;
using testing_support::UpdatePublisher;

// A version is three whole numbers parted by dots, with nothing before, between or after them. The
// refused list tries missing and extra parts, a leading zero, signs, a trailing space, a suffix
// and empty parts. Ten digits in one part are refused, while the nine digits of 999999999 below
// still parse.
TEST(UpdateVersion, ParsesThreeNumbersStrictlyAndOrdersThemNumerically) {
    for (const char* bad : {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.2.x", "1..3", "1.2.3 ", "-1.2.3", "+1.2.3",
                            "1.2.3-rc1", "1234567890.0.0", ".1.2", "1.2."}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(Version::parse(bad));
    }
    ASSERT_TRUE(Version::parse("0.10.0"));
    EXPECT_EQ("0.10.0", Version::parse("0.10.0")->text());
    // Parts compare as numbers, not as text. As text 0.9.9 would sort above 0.10.0, because the
    // character 9 comes after 1, and the update from one to the other would never be offered. The
    // next line holds the same for the last part, 3 against 10.
    EXPECT_LT(*Version::parse("0.9.9"), *Version::parse("0.10.0"));
    EXPECT_LT(*Version::parse("1.2.3"), *Version::parse("1.2.10"));
    EXPECT_EQ(*Version::parse("999999999.0.0"), *Version::parse("999999999.0.0"));
}

TEST(UpdateAddress, HttpsAnywhereAndPlainHttpOnlyOnThisMachine) {
    const std::pair<const char*, bool> rows[] = {
        {"https://tessadex.example/feed.json", true},
        {"http://127.0.0.1:8080/feed.json", true},
        {"http://localhost/feed.json", true},
        {"http://[::1]:9/feed.json", true},
        {"http://tessadex.example/feed.json", false},
        {"http://127.0.0.1.evil.example/feed.json", false},
        {"http://localhost@evil.example/", false},
        {"https://user@tessadex.example/", false},
        {"ftp://tessadex.example/feed.json", false},
        {"file:///etc/passwd", false},
        {"https://", false},
        {"https://tessadex.example/a b", false},
        {"javascript:alert(1)", false},
    };
    for (const auto& [url, allowed] : rows) {
        SCOPED_TRACE(url);
        EXPECT_EQ(allowed, isAllowedUrl(url));
    }
}

TEST(UpdateFeed, ReadsEveryFieldOfAValidFeed) {
    UpdatePublisher publisher;
    const std::string package = "a package";
    const auto result = parseFeed(
        UpdatePublisher::feed({publisher.release("0.2.0", "https://tessadex.example/t.deb", package, "Notes.")}));
    // The streamed text is evaluated only when the assertion fails. That matters here, since
    // std::get for the string would throw on a result that holds releases.
    ASSERT_TRUE(std::holds_alternative<std::vector<Release>>(result)) << std::get<std::string>(result);
    const auto& releases = std::get<std::vector<Release>>(result);
    ASSERT_EQ(1u, releases.size());
    EXPECT_EQ("0.2.0", releases[0].version.text());
    EXPECT_EQ("https://tessadex.example/t.deb", releases[0].url);
    EXPECT_EQ(package.size(), releases[0].size);
    EXPECT_EQ("Notes.", releases[0].notes);
    // The publisher writes the minimum system as plain 12, which Version::parse would refuse. The
    // feed reader accepts the short form and fills the absent parts with zeros.
    EXPECT_EQ("12.0.0", releases[0].minimumSystem->text());
}

TEST(UpdateFeed, RefusesEveryMalformedField) {
    UpdatePublisher publisher;
    const auto good = publisher.release("0.2.0", "https://tessadex.example/t.deb", "a package");
    // Copies the valid entry and changes one field, so a row can fail for that field alone. A null
    // value removes the key instead of storing null, which is how the rows for missing fields are
    // made.
    const auto with = [&](const char* key, nlohmann::json value) {
        auto release = good;
        if (value.is_null())
            release.erase(key);
        else
            release[key] = value;
        return UpdatePublisher::feed({release});
    };
    const std::pair<std::string, std::string> rows[] = {
        {"not JSON", "{releases: []"},
        {"no releases", "{}"},
        {"releases not a list", R"({"releases": {}})"},
        {"a release not an object", R"({"releases": [1]})"},
        {"version missing", with("version", nullptr)},
        {"version loose", with("version", "v0.2")},
        {"version a number", with("version", 2)},
        {"url not https", with("url", "http://tessadex.example/t.deb")},
        {"url missing", with("url", nullptr)},
        {"size zero", with("size", 0)},
        {"size negative", with("size", -5)},
        {"size too large", with("size", maxPackageBytes + 1)},
        {"size a fraction", with("size", 1.5)},
        {"size text", with("size", "9")},
        {"sha256 short", with("sha256", "abcd")},
        {"sha256 not hex", with("sha256", std::string(64, 'z'))},
        {"signature missing", with("signature", nullptr)},
        {"signature short", with("signature", "AAAA")},
        {"signature with junk", with("signature", good["signature"].get<std::string>() + "!")},
        {"notes not text", with("notes", 5)},
        {"notes overlong", with("notes", std::string(maxNotesBytes + 1, 'n'))},
        {"minimum system loose", with("minimumSystem", "bookworm")},
        {"too large", std::string(maxFeedBytes + 1, ' ')},
    };
    for (const auto& [name, feed] : rows) {
        SCOPED_TRACE(name);
        const auto result = parseFeed(feed);
        // A refusal is the string side of the variant. The text must not be empty, because it is
        // the only account of what was wrong.
        ASSERT_TRUE(std::holds_alternative<std::string>(result));
        EXPECT_FALSE(std::get<std::string>(result).empty());
    }
}

TEST(UpdateFeed, TooManyReleasesAreRefused) {
    UpdatePublisher publisher;
    const auto release = publisher.release("0.2.0", "https://tessadex.example/t.deb", "p");
    // The parentheses build a vector of maxReleases + 1 copies of one well-formed entry, so the
    // first count past the limit is what gets tested.
    EXPECT_TRUE(
        std::holds_alternative<std::string>(parseFeed(UpdatePublisher::feed(std::vector(maxReleases + 1, release)))));
}

TEST(UpdateSignature, OnlyThePublishersSignatureOverTheExactBytesVerifies) {
    UpdatePublisher publisher;
    UpdatePublisher stranger;
    const auto key = parsePublicKey(publisher.publicKeyHex());
    ASSERT_TRUE(key);
    const std::string feed = UpdatePublisher::feed({});
    // The signature verifies with a line break after it, as a signature file usually ends with
    // one. The feed itself gets no such leeway: one added space, two lines further down, is enough
    // to refuse it.
    EXPECT_TRUE(verifyFeedSignature(feed, publisher.sign(feed) + "\n", *key));
    EXPECT_FALSE(verifyFeedSignature(feed, stranger.sign(feed), *key));
    EXPECT_FALSE(verifyFeedSignature(feed + " ", publisher.sign(feed), *key));
    EXPECT_FALSE(verifyFeedSignature(feed, "", *key));
    EXPECT_FALSE(verifyFeedSignature(feed, "not base64 at all", *key));
    EXPECT_FALSE(parsePublicKey("abc"));
    // This has the 64 characters of a 32-byte key in hex, but g is no hex digit, so the length
    // alone does not make a key.
    EXPECT_FALSE(parsePublicKey(std::string(64, 'g')));
}

TEST(UpdatePackage, RefusesAWrongSizeHashOrSignature) {
    UpdatePublisher publisher;
    UpdatePublisher stranger;
    const auto key = *parsePublicKey(publisher.publicKeyHex());
    const std::string package = "the real package";
    // Turns a JSON entry into a Release by way of the real feed reader. If the feed were refused,
    // std::get would throw and the test would stop here instead of checking a half-filled release.
    const auto read = [](const nlohmann::json& release) {
        return std::get<std::vector<Release>>(parseFeed(UpdatePublisher::feed({release})))[0];
    };
    const auto release = read(publisher.release("0.2.0", "https://t.example/p.deb", package));
    // An empty result means the package is accepted; otherwise the result is the reason for
    // refusing it.
    EXPECT_EQ(std::nullopt, refusePackage(package, release, key));

    // Size and hash still fit the package in this entry, so only the signature can give the
    // refusal.
    auto strangerSigned = publisher.release("0.2.0", "https://t.example/p.deb", package);
    strangerSigned["signature"] = stranger.sign(package);
    // The same size and hash as announced, but the package a stranger signed.
    auto otherBytes = publisher.release("0.2.0", "https://t.example/p.deb", package);
    // Both texts are 16 bytes long. The size check therefore passes for the forged bytes, and the
    // hash or the signature has to catch them.
    const std::string forged = "the fake package";
    // The announced hash now fits the forged bytes, while the signature still covers the real
    // package. A matching hash must not stand in for the signature.
    otherBytes["sha256"] = UpdatePublisher::sha256Hex(forged);
    const std::tuple<const char*, std::string, Release, std::string> rows[] = {
        {"truncated", package.substr(0, 5), release, "incomplete"},
        {"oversized", package + "!", release, "larger"},
        {"wrong hash", forged, release, "checksum"},
        {"bad signature", package, read(strangerSigned), "not signed"},
        {"hash matches but signature does not", forged, read(otherBytes), "not signed"},
    };
    for (const auto& [name, bytes, announced, why] : rows) {
        SCOPED_TRACE(name);
        const auto refusal = refusePackage(bytes, announced, key);
        ASSERT_TRUE(refusal);
        EXPECT_NE(std::string::npos, refusal->find(why)) << *refusal;
    }
}

TEST(UpdateChoice, TheNewestNewerReleaseForThisSystem) {
    UpdatePublisher publisher;
    auto entry = [&](const char* version, const char* system) {
        auto release = publisher.release(version, "https://t.example/p.deb", "p");
        release["minimumSystem"] = system;
        return release;
    };
    // The entries are deliberately out of order, so taking the first or the last one would give a
    // wrong answer.
    const auto releases = std::get<std::vector<Release>>(parseFeed(UpdatePublisher::feed(
        {entry("0.1.0", "12"), entry("0.3.0", "12"), entry("0.4.0", "13"), entry("0.2.0", "11")})));
    const auto running = *Version::parse("0.1.0");
    // System 12 rules out 0.4.0, which needs 13. Of the rest, 0.2.0 and 0.3.0 are newer than the
    // running 0.1.0, and the higher one wins.
    EXPECT_EQ("0.3.0", newestApplicable(releases, running, Version::parse("12.0.0"))->version.text());
    EXPECT_EQ("0.4.0", newestApplicable(releases, running, Version::parse("13.0.0"))->version.text());
    // When the system's version is unknown, the minimum system excludes nothing.
    EXPECT_EQ("0.4.0", newestApplicable(releases, running, std::nullopt)->version.text());
    // A release must be strictly newer: the running version itself is not offered.
    EXPECT_EQ(std::nullopt, newestApplicable(releases, *Version::parse("0.4.0"), std::nullopt));
    EXPECT_EQ(std::nullopt, newestApplicable(releases, *Version::parse("1.0.0"), std::nullopt));
}

} // namespace
} // namespace tessadex::updates
