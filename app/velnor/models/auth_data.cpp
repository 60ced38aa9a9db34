/*
 * Converts the sign-in record from and to JSON; is_admin is written as a boolean, which the
 * lenient integer reader takes as 1 or 0, so the output can be read back.
 */
#include "velnor/models/auth_data.h"

#include "velnor/models/lenient_json.h"

AuthData AuthData::fromJson(const Json &json)
{
    const Json &object = VelnorJson::requireObject(json);
    AuthData data;
    data.token = VelnorJson::text(object, "token");
    data.isAdmin = VelnorJson::intOf(object, "is_admin") == 1;
    data.authData = VelnorJson::text(object, "auth_data");
    return data;
}

Json AuthData::toJson() const
{
    Json json = Json::object();
    json["token"] = token;
    json["is_admin"] = isAdmin;
    json["auth_data"] = authData;
    return json;
}
