/*
 * Converts a legacy settings map into the current map plus database rows. migrateLegacyConfig
 * edits its own copy of the map, and one IdTable shared by scripts, rules and profiles turns old
 * text identifiers into new numbers. The order matters: scripts come first, then global rules,
 * profiles and the selected profile, because later parts look up identifiers that earlier ones
 * entered. Script files are written and profile files copied along the way, and oldToNowTask runs
 * it all on a worker.
 */
#include "startup/legacy_migration.h"

#include "common/files/file_ext.h"
#include "common/identifiers.h"
#include "common/scheduling/run_on_worker.h"
#include "models/date_time.h"

#include <QDir>
#include <QFileInfo>

#include <stdexcept>

#include <unordered_map>

namespace {

// Legacy text identifiers to new row identifiers; the first lookup of an
// identifier makes its new one.
class IdTable {
public:
    explicit IdTable(Snowflake &ids) : _ids(ids) {}

    std::int64_t idOf(const std::string &legacy)
    {
        auto found = _table.find(legacy);
        if (found != _table.end())
            return found->second;
        std::int64_t id = _ids.id();
        _table.emplace(legacy, id);
        return id;
    }
    // Looks up without creating, for references: one that names nothing converted so far gives no
    // value instead of a number that no row has.
    std::optional<std::int64_t> known(const std::string &legacy) const
    {
        auto found = _table.find(legacy);
        if (found == _table.end())
            return std::nullopt;
        return found->second;
    }

private:
    Snowflake &_ids;
    std::unordered_map<std::string, std::int64_t> _table;
};

// False as well when the value is not an object, since find then returns end; callers use this to
// skip malformed entries.
bool isText(const Json &object, const char *key)
{
    auto found = object.find(key);
    return found != object.end() && found->is_string();
}

// A missing or null value becomes empty text, while a value of another kind makes get throw.
std::string ruleValue(const Json &entry)
{
    auto found = entry.find("value");
    if (found == entry.end() || found->is_null())
        return {};
    return found->get<std::string>();
}

void moveAccessControl(Json &map)
{
    if (map.contains("accessControl")) {
        Json &accessControl = map["accessControl"];
        // Without "isAccessControl" the field becomes null. The keys read through map exist
        // already, so nothing is inserted into it while the reference is held.
        accessControl["enable"] = map.contains("isAccessControl") ? map["isAccessControl"] : Json();
        if (map.contains("vpnProps"))
            map["vpnProps"]["accessControl"] = accessControl;
    }
    if (map.contains("vpnProps")) {
        Json &vpnProps = map["vpnProps"];
        // Takes the block just copied in, or one that "vpnProps" held already; with neither, the
        // new key is null.
        vpnProps["accessControlProps"] = vpnProps.contains("accessControl") ? vpnProps["accessControl"] : Json();
    }
}

void moveAppSettings(Json &map)
{
    Json appSetting = map.contains("appSetting") ? map["appSetting"] : Json::object();
    // A null "appSetting" is refused too; only a missing one becomes an empty object.
    if (!appSetting.is_object())
        throw std::runtime_error("legacy \"appSetting\" is not an object");
    appSetting["restoreStrategy"] = appSetting.contains("recoveryStrategy") ? appSetting["recoveryStrategy"] : Json();
    map["appSettingProps"] = std::move(appSetting);
}

std::vector<Script> convertScripts(Json &map, IdTable &table, const QString &targetDir)
{
    const Json *list = nullptr;
    auto scripts = map.find("scripts");
    // A non-empty top-level list wins; a missing, null or empty one falls back to the list inside
    // "scriptProps".
    if (scripts != map.end() && !scripts->is_null() && !scripts->empty())
        list = &*scripts;
    else if (auto props = map.find("scriptProps"); props != map.end() && props->is_object()) {
        if (auto inner = props->find("scripts"); inner != props->end())
            list = &*inner;
    }
    std::vector<Script> result;
    if (!list || list->is_null())
        return result;
    for (const Json &entry : *list) {
        if (!entry.is_object() || !isText(entry, "id") || !isText(entry, "content") || !isText(entry, "label"))
            continue;
        // For example, if "a1" gets the number 7, its content goes to "scripts/7.js" and a profile
        // that names "a1" later finds 7 in the table.
        const std::int64_t id = table.idOf(entry.at("id").get<std::string>());
        const QString path = QDir(targetDir).filePath(QStringLiteral("scripts/%1.js").arg(id));
        FileExt::safeWriteAsString(path, entry.at("content").get<std::string>());
        Script script;
        script.id = id;
        script.label = entry.at("label").get<std::string>();
        script.lastUpdateTime = DateTime::now();
        result.push_back(std::move(script));
    }
    return result;
}

} // namespace

bool isLegacySettingsMap(const Json &map)
{
    return map.is_object() && map.contains("proxiesStyle");
}

bool isPlainFileName(const std::string &name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    // The explicit length of 4 keeps the NUL in the set; a plain C string would end before it.
    return name.find_first_of(std::string("/\\:\0", 4)) == std::string::npos;
}

bool hasNoRows(const MigrationData &data)
{
    // The settings map is not counted, so a conversion that changed only settings still has no
    // rows.
    return data.rules.empty() && data.scripts.empty() && data.profiles.empty() && data.disabledRules.empty()
        && data.proxyGroups.empty() && data.clashProviders.empty() && data.customProxies.empty()
        && data.proxyDialers.empty();
}

MigrationData migrateLegacyConfig(Json map, const QString &sourceDir, const QString &targetDir, Snowflake &ids)
{
    if (!map.is_object())
        throw std::runtime_error("legacy settings are not an object");
    IdTable table(ids);
    moveAccessControl(map);
    moveAppSettings(map);
    // A copy first: inserting into an ordered object moves its values.
    Json proxiesStyle = map["proxiesStyle"];
    map["proxiesStyleProps"] = std::move(proxiesStyle);

    MigrationData data;
    // Must come before the profiles: their "scriptOverwrite" is resolved with known, which cannot
    // find a script entered later.
    data.scripts = convertScripts(map, table, targetDir);

    std::vector<Rule> globalRules;
    if (auto rules = map.find("rules"); rules != map.end() && !rules->is_null()) {
        for (Json &entry : *rules) {
            // The old text is read before the next line replaces it; the map entry and the row
            // then carry the same number.
            const std::int64_t id = table.idOf(entry.at("id").get<std::string>());
            entry["id"] = id;
            globalRules.push_back(Rule::parse(ruleValue(entry), id));
        }
    }

    std::vector<Rule> addedRules;
    if (auto profiles = map.find("profiles"); profiles != map.end() && !profiles->is_null()) {
        for (Json &entry : *profiles) {
            if (!isText(entry, "id"))
                continue;
            const std::string legacyId = entry["id"].get<std::string>();
            const std::int64_t id = table.idOf(legacyId);
            entry["id"] = id;
            if (entry.contains("overwrite")) {
                // A copy: the writes into the entry below move its values.
                const Json overwriteValue = entry["overwrite"];
                const Json *overwrite = &overwriteValue;
                if (auto standard = overwrite->find("standardOverwrite"); standard != overwrite->end()) {
                    if (auto added = standard->find("addedRules"); added != standard->end() && !added->is_null()) {
                        for (const Json &rule : *added) {
                            Rule parsed = Rule::parse(ruleValue(rule), table.idOf(rule.at("id").get<std::string>()));
                            parsed.profileId = id;
                            addedRules.push_back(std::move(parsed));
                        }
                    }
                    // Handled after the added rules so that a disabled identifier can name one of
                    // them; identifiers not in the table are dropped.
                    if (auto disabled = standard->find("disabledRuleIds");
                        disabled != standard->end() && !disabled->is_null()) {
                        for (const Json &ruleId : *disabled) {
                            if (auto known = table.known(ruleId.get<std::string>()))
                                data.disabledRules.push_back(DisabledRule{id, *known});
                        }
                    }
                }
                if (auto script = overwrite->find("scriptOverwrite"); script != overwrite->end()) {
                    std::optional<std::int64_t> scriptId;
                    if (auto old = script->find("scriptId"); old != script->end() && old->is_string())
                        scriptId = table.known(old->get<std::string>());
                    // An unknown or missing script is stored as null, not as a dangling number.
                    entry["scriptId"] = scriptId ? Json(*scriptId) : Json();
                }
                const Json type = overwrite->value("type", Json());
                // Anything but the text "script", a missing type included, becomes "standard".
                entry["extendType"] = type.is_string() && type.get<std::string>() == "script" ? "script" : "standard";
            }
            entry["type"] = isText(entry, "url") && !entry["url"].get<std::string>().empty() ? "url" : "file";
            // The legacy id names a file: only a plain file name is followed,
            // and a profile without its file keeps its settings.
            if (isPlainFileName(legacyId)) {
                const QString source = QDir(sourceDir).filePath(
                    QStringLiteral("profiles/") + QString::fromStdString(legacyId) + QStringLiteral(".yaml"));
                if (QFileInfo(source).isFile())
                    FileExt::safeCopy(source, QDir(targetDir).filePath(QStringLiteral("profiles/%1.yaml").arg(id)));
            }
            data.profiles.push_back(Profile::fromJson(entry));
        }
    }

    std::optional<std::int64_t> current;
    // Resolved after the profiles, whose identifiers are in the table by now; an unknown one
    // leaves no selection.
    if (auto old = map.find("currentProfileId"); old != map.end() && old->is_string())
        current = table.known(old->get<std::string>());
    map["currentProfileId"] = current ? Json(*current) : Json();

    data.rules = std::move(globalRules);
    // Global rules stand first; the added ones behind them are told apart by their profileId.
    data.rules.insert(data.rules.end(), addedRules.begin(), addedRules.end());
    data.configMap = std::move(map);
    return data;
}

QCoro::Task<MigrationData> oldToNowTask(Json map, QString homeDir)
{
    // mutable lets the lambda move its captured map onward instead of copying it.
    auto work = [map = std::move(map), homeDir = std::move(homeDir)]() mutable {
        return migrateLegacyConfig(std::move(map), homeDir, homeDir, snowflake());
    };
    co_return co_await runOnWorker(std::move(work));
}
