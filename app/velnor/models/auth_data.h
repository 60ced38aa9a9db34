#pragma once
// The result of a sign-in or registration. Only `authData` is used: it is sent
// as the "Authorization" value of backend requests. The record has no text
// form: all three fields are secrets.

#include "common/json/json.h"

#include <string>

struct AuthData {
    std::string token;
    bool isAdmin = false;
    std::string authData;

    // "token" and "auth_data" must be text or absent; "is_admin" is true when
    // it reads as the integer 1. Throws JsonReadError otherwise, or when
    // `json` is not an object.
    static AuthData fromJson(const Json &json);
    // {"token": ..., "is_admin": ..., "auth_data": ...}
    Json toJson() const;
};
