/*
 * Reads and writes the remote configuration document as JSON and compares two configurations.
 * Reading starts from a check that the input is an object and fills the fields key by key, so a
 * bad value throws before a result is returned. Writing leaves out an optional field that is not
 * set.
 */
#include "velnor/models/velnor_remote_config.h"

#include "velnor/models/lenient_json.h"

VelnorRemoteConfig VelnorRemoteConfig::fromJson(const Json &json)
{
    const Json &object = VelnorJson::requireObject(json);
    VelnorRemoteConfig config;
    config.version = VelnorJson::intOf(object, "version", 1);
    config.api = VelnorJson::_stringList(findMember(object, "api"));
    config.backupOss = VelnorJson::_stringList(findMember(object, "backup_oss"));
    config.notice = VelnorJson::optionalText(object, "notice");
    config.minVersion = VelnorJson::optionalText(object, "min_version");
    // A JSON null counts as absent; a present value of another kind fails with "update" as the
    // path of the error.
    if (const Json *update = findMember(object, "update"); update && !update->is_null()) {
        if (!update->is_object())
            throw JsonReadError(JsonReadError::Kind::type,
                                "Expected object, found " + std::string(jsonKindName(*update)), JsonPath{"update"});
        config.update = *update;
    }
    return config;
}

Json VelnorRemoteConfig::toJson() const
{
    Json json = Json::object();
    json["version"] = version;
    json["api"] = api;
    json["backup_oss"] = backupOss;
    if (notice)
        json["notice"] = *notice;
    if (minVersion)
        json["min_version"] = *minVersion;
    if (update)
        json["update"] = *update;
    return json;
}

bool VelnorRemoteConfig::operator==(const VelnorRemoteConfig &other) const
{
    // The has_value() comparison comes first, so jsonEquals runs only when both sides hold a value
    // and no empty optional is dereferenced.
    const bool sameUpdate = update.has_value() == other.update.has_value() && (!update || jsonEquals(*update, *other.update));
    return version == other.version && api == other.api && backupOss == other.backupOss && notice == other.notice &&
           minVersion == other.minVersion && sameUpdate;
}
