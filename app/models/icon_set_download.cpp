/*
 * Fetches an icon-set document in a coroutine and parses its text as UTF-8.
 */
#include "models/icon_set_download.h"

#include "common/json/json.h"
#include "common/print.h"
#include "l10n/l10n.h"

namespace IconSetExt {

// l10n is used after the suspension, so it must stay alive until the task ends.
QCoro::Task<ParsedIconSet> download(QString url, const AppLocalizations &l10n, Request &client)
{
    auto fetch = client.getTextResponseForUrl(std::move(url));
    const HttpResponse response = co_await std::move(fetch);
    const QByteArray text = response.text().toUtf8();
    ParsedIconSet parsed;
    try {
        parsed = parseIconSet(std::string(text.constData(), static_cast<std::size_t>(text.size())));
    } catch (const JsonReadError &error) {
        // Read errors of other kinds go on to the caller unchanged.
        if (error.kind() != JsonReadError::Kind::format)
            throw;
        throw MessageException(l10n.invalidIconSet());
    }
    co_return parsed;
}

} // namespace IconSetExt
