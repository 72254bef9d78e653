/*
 * Fetches one address into memory and reports the data or a kind of failure through `done`.
 * Redirects, size and total time are watched by separate callbacks that share `refusal`; the first
 * to object notes its reason there and aborts the reply. The finished callback then turns refusal,
 * network error and HTTP status into one result.
 */
#include "platform/qt/update_network.h"

#include "platform/updates.h"

#include <QNetworkReply>
#include <QTimer>

#include <algorithm>
#include <limits>
#include <memory>

namespace tessadex::qt {

using platform::Fetched;

QNetworkAccessManager& UpdateNetwork::manager() {
    if (!manager_) manager_ = std::make_unique<QNetworkAccessManager>();
    return *manager_;
}

void UpdateNetwork::fetch(const std::string& url, std::uint64_t limit, std::function<void(Fetched)> done) {
    if (!platform::isAllowedUrl(url)) {
        // Even a refusal arrives from the event loop, so `done` does not run inside fetch. The
        // manager is the context, so the call is dropped if the manager goes first.
        QTimer::singleShot(0, &manager(), [done = std::move(done), url] {
            done({std::nullopt, Fetched::Failure::refusedAddress, url});
        });
        return;
    }
    QNetworkRequest request(QUrl(QString::fromStdString(url), QUrl::StrictMode));
    // Under this policy a redirect waits until redirectAllowed is emitted, which gives the check
    // below its say.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    request.setTransferTimeout(static_cast<int>(silence_ * 1000));
    QNetworkReply* reply = manager().get(request);
    // Why we gave up ourselves, when we did.
    auto refusal = std::make_shared<Fetched::Failure>(Fetched::Failure::none);
    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply, refusal](const QUrl& target) {
        if (platform::isAllowedUrl(target.toString(QUrl::FullyEncoded).toStdString())) {
            emit reply->redirectAllowed();
        } else {
            *refusal = Fetched::Failure::refusedAddress;
            // abort leads straight to the finished callback, so the reason must be stored before
            // it.
            reply->abort();
        }
    });
    // Given up as soon as the server announces or sends more than the limit.
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply, limit, refusal](qint64 got, qint64 total) {
        // An unannounced total is -1, and the larger of the two is then the bytes received, so the
        // cast does not see a negative number.
        if (static_cast<std::uint64_t>(std::max(got, total)) <= limit || *refusal != Fetched::Failure::none) return;
        *refusal = Fetched::Failure::tooLarge;
        reply->abort();
    });
    // Silence alone is not enough: a server sending a byte now and then would keep the
    // fetch for ever. The whole fetch gets the silence once more per MiB it may bring.
    const double deadline = silence_ * (1 + static_cast<double>(limit) / (1 << 20));
    // With 30 seconds of silence and a limit of 10 MiB this is 30 * (1 + 10) = 330 seconds. The
    // cap keeps a huge limit from overflowing the int of milliseconds.
    QTimer::singleShot(static_cast<int>(std::min(deadline * 1000, double{std::numeric_limits<int>::max()})), reply,
                       [reply, refusal] {
                           if (reply->isFinished() || *refusal != Fetched::Failure::none) return;
                           *refusal = Fetched::Failure::timedOut;
                           reply->abort();
                       });
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, refusal, done = std::move(done)] {
        reply->deleteLater();
        Fetched fetched;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Tested first, because our own abort also ends in OperationCanceledError and would
        // otherwise count as timedOut.
        if (*refusal != Fetched::Failure::none) {
            fetched.failure = *refusal;
        } else if (reply->error() == QNetworkReply::OperationCanceledError ||
                   reply->error() == QNetworkReply::TimeoutError) {
            fetched.failure = Fetched::Failure::timedOut;
        } else if (reply->error() == QNetworkReply::RemoteHostClosedError && status == 200) {
            fetched.failure = Fetched::Failure::cutOff;
        } else if (reply->error() != QNetworkReply::NoError || status != 200) {
            // Any status other than 200 lands here, even one that Qt does not treat as an error.
            fetched.failure = Fetched::Failure::unreachable;
        } else {
            const QByteArray data = reply->readAll();
            fetched.data = data.toStdString();
        }
        fetched.detail = reply->errorString().toStdString() + " (HTTP " + std::to_string(status) + ")";
        done(std::move(fetched));
    });
}

} // namespace tessadex::qt
