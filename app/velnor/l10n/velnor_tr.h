#pragma once
// The account and store screens carry their texts as Chinese and English
// pairs; tr picks one by the current message locale.

#include <QString>

namespace velnor {

// The current message locale ("en_US" while none is set) starts with "zh".
bool chineseTexts();

// The Chinese text when chineseTexts(), else the English text.
QString tr(const QString &chinese, const QString &english);

} // namespace velnor
