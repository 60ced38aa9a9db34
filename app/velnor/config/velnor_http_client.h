#pragma once
// The HTTP client of the account part: default headers, connect and receive
// limits on the clock it is given, and its redirect rule, over a client of the
// process-wide HTTP policy (proxy choice and the user's certificate setting),
// made on the first request. Destroying it cancels the requests still running.

#include "common/scheduling/clock.h"
#include "common/http/http_client.h"
#include "common/http/http_error.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <vector>

class QNetworkAccessManager;

class VelnorHttpClient {
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    struct Options {
        std::chrono::milliseconds connectTimeout{0};
        std::chrono::milliseconds receiveTimeout{0};
        Headers defaultHeaders;
        // False for requests that carry the user's credentials.
        bool followCrossOriginRedirects = true;
    };

    VelnorHttpClient(Options options, Clock &clock);
    ~VelnorHttpClient();
    VelnorHttpClient(const VelnorHttpClient &) = delete;
    VelnorHttpClient &operator=(const VelnorHttpClient &) = delete;

    // Sends the request with the default headers followed by `headers`; gives
    // the response for a 2xx status and fails with HttpRequestError otherwise.
    QCoro::Task<HttpResponse> send(QByteArray method, QUrl url, Headers headers = {}, QByteArray body = {});

private:
    QNetworkAccessManager &manager();

    Options _options;
    Clock &_clock;
    std::unique_ptr<QNetworkAccessManager> _manager;
    std::shared_ptr<std::vector<std::weak_ptr<HttpCancelToken>>> _running;
};
