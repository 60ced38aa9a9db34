#include "velnor/screens/common/velnor_texts.h"

#include "velnor/l10n/velnor_tr.h"

QString VelnorTexts::tr(const QString &chinese, const QString &english) const
{
    return velnor::tr(chinese, english);
}
