#include "velnor/l10n/velnor_tr.h"

#include "l10n/messages_all.h"

namespace velnor {

QString tr(const QString &chinese, const QString &english)
{
    const QString locale = currentLocaleName().value_or(QStringLiteral("en_US"));
    return locale.startsWith(QLatin1String("zh")) ? chinese : english;
}

} // namespace velnor
