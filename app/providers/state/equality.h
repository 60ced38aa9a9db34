#pragma once
// Equality of state values: == where the type has it, else the record rules
// (ordered maps and sets compare without regard to order).

#include "models/record.h"

#include <concepts>

namespace state {

template <class V>
bool stateEquals(const V &a, const V &b)
{
    if constexpr (std::equality_comparable<V>)
        return a == b;
    else
        return records::valueEquals(a, b);
}

} // namespace state
