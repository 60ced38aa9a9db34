/*
 * Gives a variant its text form and, for most integer types, the number that plural choice needs,
 * and finds a table's messages by key.
 */
#include "l10n/message_lookup.h"

MessageArg::MessageArg(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        _number = value.toLongLong();
        _text = QString::number(*_number);
        return;
    // Large unsigned values may not fit qint64, so these types keep only their text.
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        _text = QString::number(value.toULongLong());
        return;
    default:
        _text = value.toString();
    }
}

const Message *MessageLookupBase::find(const QString &key) const
{
    auto found = _messages.constFind(key);
    return found == _messages.constEnd() ? nullptr : &found.value();
}
