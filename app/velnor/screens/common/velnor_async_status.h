#pragma once
// What a page shows of its asynchronous list. A reload (a pull, or a list
// that reloads after an action) keeps the last list on the page, with the
// pull's ring under the bar until the new one is there; only a load with
// nothing to show yet gives the loading view.

#include "providers/state/async_value.h"

#include <QString>

namespace velnor {

// Loading again while the last value stays shown.
template <class T>
bool asyncRefreshing(const state::AsyncValue<T> &value)
{
    return value.isLoading() && value.hasValue();
}

// "data", "error" or "loading"; a reload stays "data".
template <class T>
QString asyncStatus(const state::AsyncValue<T> &value)
{
    if (value.hasData() || asyncRefreshing(value))
        return QStringLiteral("data");
    if (value.hasError())
        return QStringLiteral("error");
    return QStringLiteral("loading");
}

} // namespace velnor
