#include "models/core_call_records.h"

Json ProfileBase::readConfig(const Json &value)
{
    if (!value.is_object())
        throw JsonReadError(JsonReadError::Kind::type, "expected an object");
    return value;
}
