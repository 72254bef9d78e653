#pragma once
// The update component's network: fetches over Qt Network, HTTPS only (plain HTTP
// to this machine, for tests), redirects only to such addresses, bounded in size
// and given up when the server stays silent.

#include "platform/updates.h"

#include <QNetworkAccessManager>

#include <memory>

namespace tessadex::qt {

class UpdateNetwork : public platform::UpdateTransport {
public:
    // `silence`: seconds without a byte after which a fetch is given up; a whole fetch
    // is given up after the silence once more per MiB of its limit.
    explicit UpdateNetwork(double silence = 30) : silence_(silence) {}
    void fetch(const std::string& url, std::uint64_t limit, std::function<void(platform::Fetched)> done) override;

private:
    // Made at the first fetch, so that starting the program costs no network set-up.
    QNetworkAccessManager& manager();

    double silence_;
    std::unique_ptr<QNetworkAccessManager> manager_; // its replies, and so their pending callbacks, end with it
};

} // namespace tessadex::qt
