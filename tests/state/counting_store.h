#pragma once
// The app's preferences file store, counting the writes that reach the file.

#include "common/files/atomic_file_preferences_store.h"

namespace state_testing {

class CountingStore : public AtomicFilePreferencesStore {
public:
    using AtomicFilePreferencesStore::AtomicFilePreferencesStore;
    QCoro::Task<bool> setValue(std::string valueType, std::string key, Json value) override
    {
        ++writes;
        co_return co_await AtomicFilePreferencesStore::setValue(std::move(valueType), std::move(key),
                                                                std::move(value));
    }
    int writes = 0;
};

} // namespace state_testing
