#pragma once
// The account and store screens carry their texts as Chinese and English
// pairs; tr picks one by the current message locale.

#include <QString>

namespace velnor {

// The Chinese text when the current message locale ("en_US" while none is
// set) starts with "zh", else the English text.
QString tr(const QString &chinese, const QString &english);

} // namespace velnor
