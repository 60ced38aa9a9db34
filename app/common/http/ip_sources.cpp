/*
 * Builds the table of IP-information sources, sends their URLs to the core in one query, and turns
 * the answer into an address with a country code. The table ties each URL to the way its body is
 * read. lookupOutboundIp sends the URLs, and parseOutboundIp rebuilds the table to find the reader
 * for the URL that answered. Both calls therefore need the same hosts.
 */
#include "common/http/ip_sources.h"

#include <QStringList>

#include <nlohmann/json.hpp>

#include <map>

IpInfoHosts defaultIpInfoHosts()
{
    return {
        QStringLiteral("www.cloudflare.com"), QStringLiteral("api.ip.sb"),      QStringLiteral("ipinfo.io"),
        QStringLiteral("ipwho.is"),           QStringLiteral("ip-api.com"),     QStringLiteral("get.geojs.io"),
        QStringLiteral("api.country.is"),     QStringLiteral("api.ipquery.io"), QStringLiteral("ident.me"),
    };
}

// Each host is used by position, so a replacement host must serve the path and the field names of
// its row. Row 7 is the one with a nested country: it reads "country_code" inside the "location"
// object.
std::vector<IpInfoSource> ipInfoSources(const IpInfoHosts &hosts)
{
    using Reader = IpInfoSource::Reader;
    const auto https = [](const QString &host, const char *rest) { return QStringLiteral("https://") + host + QLatin1String(rest); };
    return {
        {https(hosts[0], "/cdn-cgi/trace"), Reader::trace, "ip", "loc", ""},
        {https(hosts[1], "/geoip"), Reader::json, "ip", "country_code", ""},
        {https(hosts[2], "/json"), Reader::json, "ip", "country", ""},
        {https(hosts[3], ""), Reader::json, "ip", "country_code", ""},
        {QStringLiteral("http://") + hosts[4] + QStringLiteral("/json"), Reader::json, "query", "countryCode", ""},
        {https(hosts[5], "/v1/ip/geo.json"), Reader::json, "ip", "country_code", ""},
        {https(hosts[6], ""), Reader::json, "ip", "country", ""},
        {https(hosts[7], "/?format=json"), Reader::json, "ip", "country_code", "location"},
        {https(hosts[8], "/json"), Reader::json, "ip", "cc", ""},
    };
}

// The parameters are taken by value so that they live in the coroutine frame across the
// suspension. This matters for outboundIp: if it is a lambda coroutine, its captures must last
// until the answer arrives.
QCoro::Task<std::optional<OutboundIpAnswer>> lookupOutboundIp(OutboundIpCall outboundIp, QString proxyName,
                                                              IpInfoHosts hosts)
{
    OutboundIpQuery query;
    query.proxyName = std::move(proxyName);
    for (const IpInfoSource &source : ipInfoSources(hosts))
        query.urls.push_back(source.url);
    auto call = outboundIp(std::move(query));
    std::optional<OutboundIpAnswer> answer = co_await std::move(call);
    co_return answer;
}

namespace {

std::optional<OutboundAddress> readTrace(const QString &body)
{
    std::map<QString, QString> entries;
    QString text = body;
    // Pairs are replaced before lone carriage returns; the other order would turn each "\r\n" into
    // two line breaks.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // Skips lines without "=" (index -1) and lines with an empty key (index 0). Only the first
        // "=" splits, so "a=b=c" stores "b=c" under "a"; a repeated key keeps its last value.
        if (equals >= 1)
            entries[line.left(equals)] = line.mid(equals + 1);
    }
    const auto ip = entries.find(QStringLiteral("ip"));
    const auto loc = entries.find(QStringLiteral("loc"));
    if (ip == entries.end() || loc == entries.end())
        return std::nullopt;
    return OutboundAddress{ip->second.toStdString(), loc->second.toStdString()};
}

std::optional<OutboundAddress> readJson(const QString &body, const IpInfoSource &source)
{
    const QByteArray utf8 = body.toUtf8();
    // The final false turns off exceptions: malformed text gives a discarded value, tested next.
    const auto json = nlohmann::json::parse(utf8.constData(), utf8.constData() + utf8.size(), nullptr, false);
    if (json.is_discarded() || !json.is_object())
        return std::nullopt;
    const auto ip = json.find(source.ipField);
    const nlohmann::json *holder = &json;
    if (!source.countryObject.empty()) {
        const auto nested = json.find(source.countryObject);
        if (nested == json.end() || !nested->is_object())
            return std::nullopt;
        holder = &*nested;
    }
    const auto country = holder->find(source.countryField);
    // Each iterator is compared with the end of its own object, since nlohmann::json throws when
    // iterators of different containers are compared. A number or null in either field gives no
    // address.
    if (ip == json.end() || !ip->is_string() || country == holder->end() || !country->is_string())
        return std::nullopt;
    return OutboundAddress{ip->get<std::string>(), country->get<std::string>()};
}

} // namespace

std::optional<OutboundAddress> parseOutboundIp(const std::optional<OutboundIpAnswer> &answer, const IpInfoHosts &hosts)
{
    if (!answer || answer->error || answer->body.isEmpty())
        return std::nullopt;
    for (const IpInfoSource &source : ipInfoSources(hosts)) {
        // The comparison is exact, so the core must return the URL as it was sent.
        if (source.url != answer->url)
            continue;
        return source.reader == IpInfoSource::Reader::trace ? readTrace(answer->body) : readJson(answer->body, source);
    }
    return std::nullopt;
}
