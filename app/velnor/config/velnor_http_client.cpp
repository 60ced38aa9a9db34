/*
 * Sends requests with shared default headers and limits, and keeps weak references to their cancel
 * tokens so that the destructor can stop what still runs. Each send builds an exchange, registers
 * its token and only then hands the exchange over. The clock is held by reference and must outlive
 * the client.
 */
#include "velnor/config/velnor_http_client.h"

#include "common/http/http_overrides.h"

#include <QNetworkAccessManager>

VelnorHttpClient::VelnorHttpClient(Options options, Clock &clock)
    : _options(std::move(options)), _clock(clock),
      _running(std::make_shared<std::vector<std::weak_ptr<HttpCancelToken>>>())
{
}

VelnorHttpClient::~VelnorHttpClient()
{
    // A cancelled request finishes at once, and its coroutine may touch the list.
    const auto running = std::exchange(*_running, {});
    // The manager member is destroyed after this body, so requests are cancelled while it still
    // exists.
    for (const auto &weak : running)
        if (auto token = weak.lock())
            token->cancel();
}

QNetworkAccessManager &VelnorHttpClient::manager()
{
    if (!_manager)
        _manager = createHttpClient(CertificateRule::followSetting);
    return *_manager;
}

QCoro::Task<HttpResponse> VelnorHttpClient::send(QByteArray method, QUrl url, Headers headers, QByteArray body)
{
    HttpExchange exchange;
    exchange.method = std::move(method);
    exchange.url = std::move(url);
    exchange.headers = _options.defaultHeaders;
    // Appended, not merged: a name present in both lists occurs twice.
    exchange.headers.append(headers);
    exchange.body = std::move(body);
    exchange.connectTimeout = _options.connectTimeout;
    exchange.receiveTimeout = _options.receiveTimeout;
    exchange.followCrossOriginRedirects = _options.followCrossOriginRedirects;
    exchange.clock = &_clock;
    exchange.cancelToken = std::make_shared<HttpCancelToken>();

    const auto running = _running;
    // Tokens of finished requests are dropped here, which keeps the list from growing with every
    // send.
    std::erase_if(*running, [](const auto &weak) { return weak.expired(); });
    running->push_back(exchange.cancelToken);
    auto task = sendHttpRequest(manager(), std::move(exchange));
    co_return co_await std::move(task);
}
