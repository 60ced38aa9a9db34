#pragma once
// What a strict record reader says about a JSON value: its error text, or
// "read" when the value reads.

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
