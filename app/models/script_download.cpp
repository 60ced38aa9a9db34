#include "models/script_download.h"

#include <stdexcept>

namespace ScriptExt {

QCoro::Task<Script> update(Script script, Request &client)
{
    if (!script.url)
        throw std::invalid_argument("Script " + std::to_string(script.id) + " has no url to update from");
    auto download = client.getTextResponseForUrl(QString::fromStdString(*script.url));
    const HttpResponse response = co_await std::move(download);
    const QByteArray text = response.text().toUtf8();
    auto saving = save(std::move(script), std::string(text.constData(), static_cast<size_t>(text.size())));
    co_return co_await std::move(saving);
}

} // namespace ScriptExt
