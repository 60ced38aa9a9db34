#pragma once
// The values QML sees for the field values of records, and the way back.
//
//   bool, integers, double      a QML bool or number; a number written to an
//                               integer field must be whole and in range
//   std::string                 a QML string
//   enumerations                their wire name ("mixed"), as in JSON
//   DateTime                    a QML date (UTC or local as the value is)
//   std::chrono::microseconds   a number of microseconds, as in JSON
//   Json                        the value as QML arrays, objects and scalars
//   std::optional<T>            null when absent
//   std::vector, OrderedSet     a QML array, in order
//   OrderedMap                  an array of {key, value} objects, in order
//                               (a QML object would sort its keys)
//   a record                    an object with one member per field (fields
//                               missing on the way back keep their defaults)
//
// `fromVariant` is strict: a value of another kind (the text "7890" for an
// integer, 7.5 for an integer, an unknown wire name) gives no value at all,
// and the caller keeps what it had.

#include "models/record.h"

#include <QDateTime>
#include <QJSValue>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace RecordQml {

template <class T, class Enable = void>
struct QmlValue {
    static_assert(sizeof(T) == 0, "this field type has no QML form (ui/records/qml_value.h)");
};

template <class T>
QVariant toVariant(const T &value)
{
    return QmlValue<T>::toVariant(value);
}

// A QJSValue that QML hands over for an array or object becomes the plain
// QVariant form; everything else stays as it is.
inline QVariant plainVariant(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<QJSValue>())
        return value.value<QJSValue>().toVariant();
    return value;
}

template <class T>
std::optional<T> fromVariant(const QVariant &value)
{
    return QmlValue<T>::fromVariant(plainVariant(value));
}

inline bool isNumber(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

template <>
struct QmlValue<bool> {
    static QVariant toVariant(bool value) { return value; }
    static std::optional<bool> fromVariant(const QVariant &value)
    {
        if (value.metaType().id() != QMetaType::Bool)
            return std::nullopt;
        return value.toBool();
    }
};

template <class T>
struct QmlValue<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
    static QVariant toVariant(T value)
    {
        if constexpr (std::is_signed_v<T>)
            return QVariant::fromValue(static_cast<qint64>(value));
        else
            return QVariant::fromValue(static_cast<quint64>(value));
    }
    static std::optional<T> fromVariant(const QVariant &value)
    {
        if (!isNumber(value))
            return std::nullopt;
        if (value.metaType().id() == QMetaType::LongLong)
            return inRange(value.toLongLong());
        if (value.metaType().id() == QMetaType::ULongLong) {
            const quint64 number = value.toULongLong();
            if (number > static_cast<quint64>(std::numeric_limits<T>::max()))
                return std::nullopt;
            return static_cast<T>(number);
        }
        const double number = value.toDouble();
        // Whole numbers only; the bounds are exact doubles (powers of two).
        if (!std::isfinite(number) || number != std::trunc(number) || number < -0x1p63 || number >= 0x1p63)
            return std::nullopt;
        return inRange(static_cast<qint64>(number));
    }

private:
    static std::optional<T> inRange(qint64 number)
    {
        if constexpr (std::is_signed_v<T>) {
            if (number < static_cast<qint64>(std::numeric_limits<T>::min()) ||
                number > static_cast<qint64>(std::numeric_limits<T>::max()))
                return std::nullopt;
        } else {
            if (number < 0 || static_cast<quint64>(number) > static_cast<quint64>(std::numeric_limits<T>::max()))
                return std::nullopt;
        }
        return static_cast<T>(number);
    }
};

template <>
struct QmlValue<double> {
    static QVariant toVariant(double value) { return value; }
    static std::optional<double> fromVariant(const QVariant &value)
    {
        if (!isNumber(value))
            return std::nullopt;
        return value.toDouble();
    }
};

template <>
struct QmlValue<std::string> {
    static QVariant toVariant(const std::string &value) { return QString::fromStdString(value); }
    static std::optional<std::string> fromVariant(const QVariant &value)
    {
        if (value.metaType().id() != QMetaType::QString)
            return std::nullopt;
        return value.toString().toStdString();
    }
};

template <DescribedEnum E>
struct QmlValue<E> {
    static QVariant toVariant(E value)
    {
        const std::string_view name = enumWireName(value);
        return QString::fromUtf8(name.data(), qsizetype(name.size()));
    }
    static std::optional<E> fromVariant(const QVariant &value)
    {
        if (value.metaType().id() != QMetaType::QString)
            return std::nullopt;
        return enumFromWireName<E>(value.toString().toStdString());
    }
};

template <>
struct QmlValue<DateTime> {
    static QVariant toVariant(const DateTime &value)
    {
        // Whole milliseconds: a QML date holds no finer time.
        const std::int64_t ms = value.millisecondsSinceEpoch();
        return value.isUtc ? QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC) : QDateTime::fromMSecsSinceEpoch(ms);
    }
    static std::optional<DateTime> fromVariant(const QVariant &value)
    {
        if (value.metaType().id() != QMetaType::QDateTime)
            return std::nullopt;
        const QDateTime time = value.toDateTime();
        if (!time.isValid())
            return std::nullopt;
        return DateTime::fromMillisecondsSinceEpoch(time.toMSecsSinceEpoch(), time.timeSpec() == Qt::UTC);
    }
};

template <>
struct QmlValue<std::chrono::microseconds> {
    static QVariant toVariant(std::chrono::microseconds value) { return QVariant::fromValue(qint64(value.count())); }
    static std::optional<std::chrono::microseconds> fromVariant(const QVariant &value)
    {
        if (auto count = QmlValue<std::int64_t>::fromVariant(value))
            return std::chrono::microseconds(*count);
        return std::nullopt;
    }
};

template <>
struct QmlValue<Json> {
    static QVariant toVariant(const Json &value)
    {
        const std::string text = "[" + dumpJson(value) + "]";
        const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(text));
        return document.array().at(0).toVariant();
    }
    static std::optional<Json> fromVariant(const QVariant &value)
    {
        const QJsonValue json = QJsonValue::fromVariant(value);
        if (json.isUndefined())
            return std::nullopt;
        const QByteArray text = QJsonDocument(QJsonArray{json}).toJson(QJsonDocument::Compact);
        try {
            return parseJson(text.toStdString()).at(0);
        } catch (const std::exception &) {
            return std::nullopt;
        }
    }
};

template <class T>
struct QmlValue<std::optional<T>> {
    static QVariant toVariant(const std::optional<T> &value)
    {
        return value ? QmlValue<T>::toVariant(*value) : QVariant::fromValue(nullptr);
    }
    static std::optional<std::optional<T>> fromVariant(const QVariant &value)
    {
        if (!value.isValid() || value.metaType().id() == QMetaType::Nullptr)
            return std::optional<T>();
        if (auto inner = QmlValue<T>::fromVariant(value))
            return std::optional<T>(std::move(*inner));
        return std::nullopt;
    }
};

// Calls `take(item)` for every item of a QML array; false at the first item
// it refuses or when `value` is no array.
template <class Take>
bool forEachItem(const QVariant &value, Take &&take)
{
    if (!value.canConvert<QVariantList>() || value.metaType().id() == QMetaType::QString ||
        value.metaType().id() == QMetaType::QVariantMap)
        return false;
    for (const QVariant &item : value.toList()) {
        if (!take(plainVariant(item)))
            return false;
    }
    return true;
}

template <class T>
struct QmlValue<std::vector<T>> {
    static QVariant toVariant(const std::vector<T> &value)
    {
        QVariantList list;
        list.reserve(qsizetype(value.size()));
        for (const T &item : value)
            list.push_back(QmlValue<T>::toVariant(item));
        return list;
    }
    static std::optional<std::vector<T>> fromVariant(const QVariant &value)
    {
        std::vector<T> items;
        const bool read = forEachItem(value, [&](const QVariant &item) {
            auto converted = QmlValue<T>::fromVariant(item);
            if (converted)
                items.push_back(std::move(*converted));
            return converted.has_value();
        });
        if (!read)
            return std::nullopt;
        return items;
    }
};

template <class T>
struct QmlValue<OrderedSet<T>> {
    static QVariant toVariant(const OrderedSet<T> &value) { return QmlValue<std::vector<T>>::toVariant(value.members()); }
    static std::optional<OrderedSet<T>> fromVariant(const QVariant &value)
    {
        auto items = QmlValue<std::vector<T>>::fromVariant(value);
        if (!items)
            return std::nullopt;
        return OrderedSet<T>(items->begin(), items->end());
    }
};

template <class K, class V>
struct QmlValue<OrderedMap<K, V>> {
    static QVariant toVariant(const OrderedMap<K, V> &value)
    {
        QVariantList entries;
        entries.reserve(qsizetype(value.size()));
        for (const auto &[key, item] : value) {
            entries.push_back(QVariantMap{{QStringLiteral("key"), QmlValue<K>::toVariant(key)},
                                          {QStringLiteral("value"), QmlValue<V>::toVariant(item)}});
        }
        return entries;
    }
    static std::optional<OrderedMap<K, V>> fromVariant(const QVariant &value)
    {
        OrderedMap<K, V> map;
        const bool read = forEachItem(value, [&](const QVariant &entry) {
            if (entry.metaType().id() != QMetaType::QVariantMap)
                return false;
            const QVariantMap members = entry.toMap();
            if (members.size() != 2 || !members.contains(QStringLiteral("key")) ||
                !members.contains(QStringLiteral("value")))
                return false;
            auto key = QmlValue<K>::fromVariant(plainVariant(members.value(QStringLiteral("key"))));
            auto item = QmlValue<V>::fromVariant(plainVariant(members.value(QStringLiteral("value"))));
            if (!key || !item)
                return false;
            map.set(std::move(*key), std::move(*item));
            return true;
        });
        if (!read)
            return std::nullopt;
        return map;
    }
};

template <records::Record R>
struct QmlValue<R> {
    static QVariant toVariant(const R &value)
    {
        QVariantMap members;
        std::apply(
            [&](const auto &...fields) {
                ((members.insert(QString::fromUtf8(fields.name.data(), qsizetype(fields.name.size())),
                                 RecordQml::toVariant(value.*(fields.member)))),
                 ...);
            },
            R::fields());
        return members;
    }
    static std::optional<R> fromVariant(const QVariant &value)
    {
        if (value.metaType().id() != QMetaType::QVariantMap)
            return std::nullopt;
        const QVariantMap members = value.toMap();
        R record{};
        qsizetype used = 0;
        bool valid = true;
        std::apply(
            [&](const auto &...fields) {
                auto readOne = [&](const auto &field) {
                    using T = typename std::remove_cvref_t<decltype(field)>::Type;
                    const auto found = members.constFind(QString::fromUtf8(field.name.data(), qsizetype(field.name.size())));
                    if (!valid || found == members.constEnd())
                        return;
                    ++used;
                    if (auto converted = RecordQml::fromVariant<T>(*found))
                        record.*(field.member) = std::move(*converted);
                    else
                        valid = false;
                };
                (readOne(fields), ...);
            },
            R::fields());
        // A member that names no field is a mistake of the caller, not a default.
        if (!valid || used != members.size())
            return std::nullopt;
        return record;
    }
};

} // namespace RecordQml
