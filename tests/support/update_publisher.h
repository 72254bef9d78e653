#pragma once
// A publisher of updates for tests: a key pair made afresh, and signed feeds and
// packages made with it, as scripts/sign-release.py makes them for a release.

#include <nlohmann/json.hpp>
#include <sodium.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace tessadex::testing_support {

class UpdatePublisher {
public:
    UpdatePublisher() {
        if (sodium_init() < 0) throw std::runtime_error("libsodium did not start");
        crypto_sign_keypair(publicKey_.data(), secretKey_.data());
    }

    std::string publicKeyHex() const { return hex(publicKey_.data(), publicKey_.size()); }

    // The detached signature of the bytes, base64 as the feed carries it.
    std::string sign(std::string_view bytes) const {
        std::array<unsigned char, crypto_sign_BYTES> signature{};
        crypto_sign_detached(signature.data(), nullptr, reinterpret_cast<const unsigned char*>(bytes.data()),
                             bytes.size(), secretKey_.data());
        std::string text(sodium_base64_ENCODED_LEN(signature.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
        sodium_bin2base64(text.data(), text.size(), signature.data(), signature.size(), sodium_base64_VARIANT_ORIGINAL);
        text.resize(text.size() - 1); // the terminating zero
        return text;
    }

    static std::string sha256Hex(std::string_view bytes) {
        std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
        crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
        return hex(digest.data(), digest.size());
    }

    // A feed entry for the package, every field filled and signed.
    nlohmann::json release(const std::string& version, const std::string& url, std::string_view package,
                           const std::string& notes = "Faster snapping.") const {
        return {
            {"version", version},         {"url", url},     {"size", package.size()}, {"sha256", sha256Hex(package)},
            {"signature", sign(package)}, {"notes", notes}, {"minimumSystem", "12"}};
    }

    static std::string feed(const std::vector<nlohmann::json>& releases) {
        return nlohmann::json{{"releases", releases}}.dump(2);
    }

private:
    static std::string hex(const unsigned char* data, std::size_t size) {
        std::string text(size * 2 + 1, '\0');
        sodium_bin2hex(text.data(), text.size(), data, size);
        text.resize(size * 2);
        return text;
    }

    std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> publicKey_{};
    std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secretKey_{};
};

} // namespace tessadex::testing_support
