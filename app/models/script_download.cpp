/*
 * Fetches a script's text over HTTP and, for an update, passes it on to be saved, so a failed
 * fetch ends the coroutine before the save starts.
 */
#include "models/script_download.h"

#include <stdexcept>

namespace ScriptExt {

QCoro::Task<std::string> download(Script script, Request &client)
{
    if (!script.url)
        throw std::invalid_argument("Script " + std::to_string(script.id) + " has no url to update from");
    auto fetch = client.getTextResponseForUrl(QString::fromStdString(*script.url));
    const HttpResponse response = co_await std::move(fetch);
    const QByteArray text = response.text().toUtf8();
    // The explicit size keeps any NUL bytes inside the text.
    co_return std::string(text.constData(), static_cast<size_t>(text.size()));
}

QCoro::Task<Script> update(Script script, Request &client)
{
    auto fetch = download(script, client);
    std::string text = co_await std::move(fetch);
    // download took its own copy, so script is still whole here.
    auto saving = save(std::move(script), std::move(text));
    co_return co_await std::move(saving);
}

} // namespace ScriptExt
