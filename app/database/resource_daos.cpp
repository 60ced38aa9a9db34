/*
 * Converts scripts, rule providers, icon sets, custom proxies and proxy dialers between stored
 * rows and models, and builds the queries and batch writes for them. On a read, rowReader chains a
 * record's fromRow with the matching model conversion, and TableInfoExt::readable receives that
 * chain as its row callback. On a write, toCompanion turns a model into named column values, which
 * putWithBatch adds to the caller's batch. The batch methods are static and hold no database, so
 * the rows are stored only when the caller runs the batch, as Database::restore does inside its
 * transaction.
 */
#include "database/resource_daos.h"

#include "database/converters.h"
#include "database/row_values.h"

namespace {

// Rows with an order come first by it; rows without come last; ties by id.
const std::string byOrderThenId = "\"order\" ASC NULLS LAST, id ASC";

} // namespace

Script RawScriptExt::toScript(const RawScript &raw)
{
    // The values are matched by position, so they must stay in the member order of Script, with
    // the time before the url.
    return Script {raw.id, raw.label, raw.lastUpdateTime, raw.url, raw.order};
}

ClashProvider RawClashProviderExt::toClashProvider(const RawClashProvider &raw)
{
    // The kind is dropped because query() selects only rule rows. A NULL behavior or format
    // becomes classical or yaml, and toCompanion then writes that default out, so such a row does
    // not return to NULL once it is put back.
    return ClashProvider {raw.id,
                          raw.label,
                          raw.url,
                          raw.behavior.value_or(RuleProviderBehavior::classical),
                          raw.format.value_or(RuleProviderFormat::yaml),
                          raw.order};
}

IconSet RawIconSetExt::toIconSet(const RawIconSet &raw)
{
    return IconSet {raw.id, raw.name, raw.url, raw.icons, raw.lastUpdateTime, raw.order};
}

CustomProxy RawCustomProxyExt::toCustomProxy(const RawCustomProxy &raw)
{
    CustomProxy proxy;
    proxy.id = raw.id;
    proxy.definition = raw.definition;
    proxy.order = raw.order;
    // NULL and an empty set both give a proxy without empty options. A stored name that matches no
    // ProxyField is skipped instead of failing the row, and is therefore gone when the proxy is
    // written again.
    if (raw.emptyOptions)
        for (const auto &name : *raw.emptyOptions)
            if (const auto field = enumFromName<ProxyField>(name))
                proxy.emptyOptions.add(*field);
    return proxy;
}

ProxyDialer RawProxyDialerExt::toProxyDialer(const RawProxyDialer &raw)
{
    return ProxyDialer {raw.profileId, raw.proxyId, raw.target};
}

namespace {

// The reader of a table's rows: the row record, then the model.
template <class Raw, auto toModel>
auto rowReader(const SqlRow &row)
{
    // The conversion is a template argument, so each instance is a plain function that takes only
    // the row. If fromRow throws, the conversion does not run.
    return toModel(Raw::fromRow(row));
}

} // namespace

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
    // The model carries no kind, so it is fixed here. It must agree with the value bound in
    // _isRuleProvider, or query() would not find the rows written by this method.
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
    // Fields are stored by name, not by number. If enumName changes for a field, toCustomProxy no
    // longer recognises that field in existing rows.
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
    return TableInfoExt::readable<Script>(_database, Schema::scripts(), rowReader<RawScript, RawScriptExt::toScript>, {}, {}, byOrderThenId);
}

DbQuery<std::vector<Script>> ScriptsDao::get(std::int64_t id) const
{
    return TableInfoExt::readable<Script>(_database, Schema::scripts(), rowReader<RawScript, RawScriptExt::toScript>, "id = ?", {id});
}

void ScriptsDao::putAllWithBatch(SqlBatch &batch, const std::vector<Script> &scripts)
{
    for (const auto &script : scripts)
        TableInfoExt::putWithBatch(batch, ScriptsCompanionExt::toCompanion(script));
}

std::pair<std::string, std::vector<SqlValue>> ClashProvidersDao::_isRuleProvider()
{
    // The value is bound to the placeholder, not written into the SQL, and is spelled by the same
    // enumName call that toCompanion uses for the column.
    return {"kind = ?", {std::string(enumName(ProviderKind::rule))}};
}

DbQuery<std::vector<ClashProvider>> ClashProvidersDao::query() const
{
    // Condition and values belong together: the one placeholder needs exactly the one value in the
    // list.
    auto [where, params] = _isRuleProvider();
    return TableInfoExt::readable<ClashProvider>(_database, Schema::clashProviders(),
                                                 rowReader<RawClashProvider, RawClashProviderExt::toClashProvider>, std::move(where),
                                                 std::move(params), byOrderThenId);
}

void ClashProvidersDao::putAllWithBatch(SqlBatch &batch, const std::vector<ClashProvider> &providers)
{
    for (const auto &provider : providers)
        TableInfoExt::putWithBatch(batch, ClashProvidersCompanionExt::toCompanion(provider));
}

DbQuery<std::vector<IconSet>> IconSetsDao::query() const
{
    return TableInfoExt::readable<IconSet>(_database, Schema::iconSets(), rowReader<RawIconSet, RawIconSetExt::toIconSet>, {}, {},
                                           byOrderThenId);
}

DbQuery<std::vector<CustomProxy>> CustomProxiesDao::query() const
{
    // RawCustomProxy reads the order as text, unlike the integer orders of the other tables sorted
    // here. Text keys compare character by character, so "a10" comes before "a2".
    return TableInfoExt::readable<CustomProxy>(_database, Schema::customProxies(), rowReader<RawCustomProxy, RawCustomProxyExt::toCustomProxy>,
                                               {}, {}, byOrderThenId);
}

void CustomProxiesDao::putAllWithBatch(SqlBatch &batch, const std::vector<CustomProxy> &proxies)
{
    for (const auto &proxy : proxies)
        TableInfoExt::putWithBatch(batch, CustomProxiesCompanionExt::toCompanion(proxy));
}

DbQuery<std::vector<ProxyDialer>> ProxyDialersDao::query(std::int64_t profileId) const
{
    // No sort is passed, since byOrderThenId names an order and an id and the dialer record has
    // neither.
    return TableInfoExt::readable<ProxyDialer>(_database, Schema::proxyDialers(), rowReader<RawProxyDialer, RawProxyDialerExt::toProxyDialer>,
                                               "profile_id = ?", {profileId});
}

void ProxyDialersDao::putAllWithBatch(SqlBatch &batch, const std::vector<ProxyDialer> &dialers)
{
    // An empty list, which is also the default argument, adds nothing to the batch;
    // Database::restore calls it that way.
    for (const auto &dialer : dialers)
        TableInfoExt::putWithBatch(batch, ProxyDialersCompanionExt::toCompanion(dialer));
}
