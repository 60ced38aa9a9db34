/*
 * Chooses between two ready texts by the locale read at each call, so a locale change affects only
 * texts fetched afterwards.
 */
#include "velnor/l10n/velnor_tr.h"

#include "l10n/messages_all.h"

namespace velnor {

bool chineseTexts() { return currentLocaleName().value_or(QStringLiteral("en_US")).startsWith(QLatin1String("zh")); }

QString tr(const QString &chinese, const QString &english) { return chineseTexts() ? chinese : english; }

} // namespace velnor
