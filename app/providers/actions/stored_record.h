#pragma once
// The stored value of one record of a database-backed list: taken from the
// list's notifier when it has loaded, else read from the table. Downloads
// read it before and after they wait, so that an edit or deletion made
// meanwhile is not overwritten.

#include "database/database.h"
#include "providers/state/container.h"

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <optional>
#include <vector>

template <class Provider, class R>
QCoro::Task<std::optional<R>> storedRecord(state::ProviderContainer &container, const Provider &list,
                                           DbQuery<std::vector<R>> query, std::int64_t id)
{
    std::vector<R> records;
    const auto loaded = container.read(list);
    if (loaded.hasData() && !loaded.isLoading())
        records = loaded.requireValue();
    else
        records = co_await query.get();
    for (const R &record : records)
        if (record.id == id)
            co_return record;
    co_return std::nullopt;
}
