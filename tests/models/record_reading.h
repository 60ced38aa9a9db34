#pragma once
// Helpers of the record tests: JSON from text, and what a strict record
// reader says about a JSON value (its error text, or "read" when it reads).

#include "common/json/json.h"

#include <exception>
#include <string>

template <class R>
std::string readError(const Json &value)
{
    try {
        R::fromJson(value);
    } catch (const std::exception &error) {
        return error.what();
    }
    return "read";
}

// The JSON value of `text`.
inline Json json(const char *text)
{
    return parseJson(text);
}
