#include "database/resource_daos.h"

#include "database/converters.h"
#include "database/row_values.h"

namespace {

// Rows with an order come first by it; rows without come last; ties by id.
const std::string byOrderThenId = "\"order\" ASC NULLS LAST, id ASC";

} // namespace

Script RawScriptExt::toScript(const SqlRow &row)
{
    return Script {row.integer("id"), row.text("label"), rowTime(row, "last_update_time"), row.optionalText("url"),
                   row.optionalInteger("order")};
}

ClashProvider RawClashProviderExt::toClashProvider(const SqlRow &row)
{
    rowEnum<ProviderKind>(row, "kind");
    return ClashProvider {row.integer("id"),
                          row.text("label"),
                          row.text("url"),
                          rowOptionalEnum<RuleProviderBehavior>(row, "behavior").value_or(RuleProviderBehavior::classical),
                          rowOptionalEnum<RuleProviderFormat>(row, "format").value_or(RuleProviderFormat::yaml),
                          row.optionalInteger("order")};
}

IconSet RawIconSetExt::toIconSet(const SqlRow &row)
{
    return IconSet {row.integer("id"),
                    row.text("name"),
                    row.text("url"),
                    IconSetIconsConverter::fromSql(row.text("icons")),
                    rowOptionalTime(row, "last_update_time"),
                    row.optionalInteger("order")};
}

CustomProxy RawCustomProxyExt::toCustomProxy(const SqlRow &row)
{
    CustomProxy proxy;
    proxy.id = row.integer("id");
    proxy.definition = JsonMapConverter::fromSql(row.text("definition"));
    proxy.order = row.optionalText("order");
    if (const auto stored = row.optionalText("empty_options"))
        for (const auto &name : StringSetConverter::fromSql(*stored))
            if (const auto field = enumFromName<ProxyField>(name))
                proxy.emptyOptions.add(*field);
    return proxy;
}

ProxyDialer RawProxyDialerExt::toProxyDialer(const SqlRow &row)
{
    return ProxyDialer {row.integer("profile_id"), row.integer("proxy_id"), row.text("target")};
}

ScriptsCompanion ScriptsCompanionExt::toCompanion(const Script &script)
{
    ScriptsCompanion c;
    c.set("id", script.id)
        .set("label", script.label)
        .set("last_update_time", sqlTime(script.lastUpdateTime))
        .set("url", sqlOptional(script.url))
        .set("order", sqlOptional(script.order));
    return c;
}

ClashProvidersCompanion ClashProvidersCompanionExt::toCompanion(const ClashProvider &provider)
{
    ClashProvidersCompanion c;
    c.set("id", provider.id)
        .set("kind", std::string(enumName(ProviderKind::rule)))
        .set("label", provider.label)
        .set("url", provider.url)
        .set("behavior", std::string(enumName(provider.behavior)))
        .set("format", std::string(enumName(provider.format)))
        .set("order", sqlOptional(provider.order));
    return c;
}

IconSetsCompanion IconSetsCompanionExt::toCompanion(const IconSet &iconSet)
{
    IconSetsCompanion c;
    c.set("id", iconSet.id)
        .set("name", iconSet.name)
        .set("url", iconSet.url)
        .set("icons", IconSetIconsConverter::toSql(iconSet.icons))
        .set("last_update_time", sqlTime(iconSet.lastUpdateTime))
        .set("order", sqlOptional(iconSet.order));
    return c;
}

CustomProxiesCompanion CustomProxiesCompanionExt::toCompanion(const CustomProxy &proxy)
{
    OrderedSet<std::string> names;
    for (const auto field : proxy.emptyOptions)
        names.add(std::string(enumName(field)));
    CustomProxiesCompanion c;
    c.set("id", proxy.id)
        .set("definition", JsonMapConverter::toSql(proxy.definition))
        .set("order", sqlOptional(proxy.order))
        .set("empty_options", StringSetConverter::toSql(names));
    return c;
}

ProxyDialersCompanion ProxyDialersCompanionExt::toCompanion(const ProxyDialer &dialer)
{
    ProxyDialersCompanion c;
    c.set("profile_id", dialer.profileId).set("proxy_id", dialer.proxyId).set("target", dialer.target);
    return c;
}

DbQuery<std::vector<Script>> ScriptsDao::query() const
{
    return TableInfoExt::readable<Script>(_database, Schema::scripts(), RawScriptExt::toScript, {}, {}, byOrderThenId);
}

DbQuery<std::vector<Script>> ScriptsDao::get(std::int64_t id) const
{
    return TableInfoExt::readable<Script>(_database, Schema::scripts(), RawScriptExt::toScript, "id = ?", {id});
}

void ScriptsDao::putAllWithBatch(SqlBatch &batch, const std::vector<Script> &scripts)
{
    for (const auto &script : scripts)
        TableInfoExt::putWithBatch(batch, ScriptsCompanionExt::toCompanion(script));
}

std::pair<std::string, std::vector<SqlValue>> ClashProvidersDao::_isRuleProvider()
{
    return {"kind = ?", {std::string(enumName(ProviderKind::rule))}};
}

DbQuery<std::vector<ClashProvider>> ClashProvidersDao::query() const
{
    auto [where, params] = _isRuleProvider();
    return TableInfoExt::readable<ClashProvider>(_database, Schema::clashProviders(),
                                                 RawClashProviderExt::toClashProvider, std::move(where),
                                                 std::move(params), byOrderThenId);
}

void ClashProvidersDao::putAllWithBatch(SqlBatch &batch, const std::vector<ClashProvider> &providers)
{
    for (const auto &provider : providers)
        TableInfoExt::putWithBatch(batch, ClashProvidersCompanionExt::toCompanion(provider));
}

DbQuery<std::vector<IconSet>> IconSetsDao::query() const
{
    return TableInfoExt::readable<IconSet>(_database, Schema::iconSets(), RawIconSetExt::toIconSet, {}, {},
                                           byOrderThenId);
}

DbQuery<std::vector<CustomProxy>> CustomProxiesDao::query() const
{
    return TableInfoExt::readable<CustomProxy>(_database, Schema::customProxies(), RawCustomProxyExt::toCustomProxy,
                                               {}, {}, byOrderThenId);
}

void CustomProxiesDao::putAllWithBatch(SqlBatch &batch, const std::vector<CustomProxy> &proxies)
{
    for (const auto &proxy : proxies)
        TableInfoExt::putWithBatch(batch, CustomProxiesCompanionExt::toCompanion(proxy));
}

DbQuery<std::vector<ProxyDialer>> ProxyDialersDao::query(std::int64_t profileId) const
{
    return TableInfoExt::readable<ProxyDialer>(_database, Schema::proxyDialers(), RawProxyDialerExt::toProxyDialer,
                                               "profile_id = ?", {profileId});
}

void ProxyDialersDao::putAllWithBatch(SqlBatch &batch, const std::vector<ProxyDialer> &dialers)
{
    for (const auto &dialer : dialers)
        TableInfoExt::putWithBatch(batch, ProxyDialersCompanionExt::toCompanion(dialer));
}
