#pragma once
// Data access of the profiles. Reads skip (and log) rows that cannot be read;
// the age secret key is protected in its column (see age_secret_key.h).

#include "database/database.h"
#include "database/row_records.h"
#include "database/table_info.h"
#include "models/profile.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace RawProfilExt {
// Fails for a value that the model cannot hold.
Profile toProfile(const RawProfile &raw);
} // namespace RawProfilExt

namespace ProfilesCompanionExt {
// Every column present; an empty age secret key is NULL, a key protected;
// the update interval in whole milliseconds.
ProfilesCompanion toCompanion(const Profile &profile);
} // namespace ProfilesCompanionExt

class ProfilesDao {
public:
    explicit ProfilesDao(Database &database) : _database(database) {}

    // All profiles by order (none last), then id.
    DbQuery<std::vector<Profile>> query() const;
    // The profile with that id, or none.
    DbQuery<std::optional<Profile>> get(std::int64_t id) const;
    // The ids of the custom profiles; a row error fails the query.
    DbQuery<std::vector<std::int64_t>> customIds() const;
    static void putAllWithBatch(SqlBatch &batch, const std::vector<ProfilesCompanion> &profiles);

private:
    Database &_database;
};
