#pragma once
// The conversion of the legacy settings generation: a settings map that kept
// profiles, rules and scripts inside it (and a separate stored core
// configuration) becomes the current settings map plus database rows, with
// new row identifiers, script files written and profile files copied.

#include "common/json/json.h"
#include "models/state_records.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <string>

class Snowflake;

// Whether the conversion gave no rows at all (a restore writes nothing).
bool hasNoRows(const MigrationData &data);

// Whether a settings map is of the legacy generation (it has "proxiesStyle").
bool isLegacySettingsMap(const Json &map);

// Whether a legacy identifier can name a file in the profiles folder: not
// empty, no path separator, drive mark or NUL, and not "." or "..".
bool isPlainFileName(const std::string &name);

// Converts the legacy settings map; script files go to "scripts/<id>.js" and
// profile files are copied from "profiles/<old id>.yaml" of `sourceDir` to
// "profiles/<new id>.yaml" of `targetDir`. A legacy entry whose identifier is
// not text, or a value of the wrong kind, throws; files written before stay.
MigrationData migrateLegacyConfig(Json map, const QString &sourceDir, const QString &targetDir, Snowflake &ids);

// migrateLegacyConfig on a background worker, the home folder as source and target.
QCoro::Task<MigrationData> oldToNowTask(Json map, QString homeDir);
