/*
 * Delivers link texts to listeners and turns install links into subscription addresses. A link
 * enters through `push` or `setInitialLink`, waits while nobody listens, and reaches `_handle`,
 * which logs a shortened form and calls the handler when an address is found. `LinkManager` holds
 * one token at a time, and that token ties it to its source.
 */
#include "plugins/links/app_links.h"

#include "common/print.h"

#include <QUrl>
#include <QUrlQuery>

int AppLinks::listen(Listener listener)
{
    const int token = ++_lastToken;
    auto &added = _listeners.emplace(token, std::move(listener)).first->second;
    std::vector<QString> waiting;
    if (_initialLink && !_initialLinkTaken) {
        _initialLinkTaken = true;
        waiting.push_back(*_initialLink);
    }
    waiting.insert(waiting.end(), _kept.begin(), _kept.end());
    // Emptied before the calls, so a listener added from inside one of them is not handed the same
    // links again.
    _kept.clear();
    // Unlistening erases the map entry, and with it the function `added` refers to; the copy stays
    // callable for the rest of the loop.
    const Listener first = added; // it may stop listening while it runs
    for (const QString &link : waiting)
        first(link);
    return token;
}

void AppLinks::setInitialLink(const QString &link)
{
    _initialLink = link;
    // Setting a link again makes it due for the next `listen`; listeners already registered are
    // not called.
    _initialLinkTaken = false;
}

void AppLinks::unlisten(int token) { _listeners.erase(token); }

void AppLinks::push(const QString &link)
{
    if (_listeners.empty()) {
        if (_kept.size() < keptLimit)
            _kept.push_back(link);
        else
            CommonPrint::log(QStringLiteral("onAppLink: dropped, too many links while starting"));
        return;
    }
    auto listeners = _listeners; // a listener may stop listening while it runs
    for (auto &[token, listener] : listeners)
        if (_listeners.count(token))
            listener(link);
}

AppLinks &appLinks()
{
    static AppLinks links;
    return links;
}

void LinkManager::initAppLinksListen(std::function<void(const QString &url)> handler)
{
    destroy();
    _token = _source.listen([handler = std::move(handler)](const QString &link) { _handle(link, handler); });
}

void LinkManager::destroy()
{
    if (_token)
        _source.unlisten(*_token);
    _token.reset();
}

QString linkForLog(const QString &uri)
{
    qsizetype end = uri.size();
    for (const QChar mark : {QLatin1Char('?'), QLatin1Char('#')}) {
        const qsizetype at = uri.indexOf(mark);
        if (at >= 0 && at < end)
            end = at;
    }
    return uri.left(end);
}

std::optional<QString> _installConfigUrl(const QString &uri)
{
    const QUrl url(uri);
    if (!url.isValid() || url.host() != QLatin1String("install-config"))
        return std::nullopt;
    const QString value = QUrlQuery(url).queryItemValue(QStringLiteral("url"), QUrl::FullyDecoded).trimmed();
    if (value.isEmpty())
        return std::nullopt;
    return value;
}

void LinkManager::_handle(const QString &uri, const std::function<void(const QString &url)> &handler)
{
    CommonPrint::log(QStringLiteral("onAppLink: ") + linkForLog(uri));
    if (auto url = _installConfigUrl(uri))
        handler(*url);
}

LinkManager &linkManager()
{
    static LinkManager manager;
    return manager;
}
