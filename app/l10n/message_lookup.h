#pragma once
// The building blocks of the message tables: arguments, messages and one table.

#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

#include <concepts>
#include <optional>

// One argument of a parameterised message, kept as its text form: an integer as decimal
// digits without grouping, a text unchanged. Integers also keep their value for the choice
// between singular and plural forms.
class MessageArg {
public:
    MessageArg() = default;
    template <std::integral T>
        requires(!std::same_as<T, bool> && !std::same_as<T, char>)
    MessageArg(T number) : _text(QString::number(static_cast<qint64>(number))), _number(static_cast<qint64>(number))
    {
    }
    MessageArg(const QString &text) : _text(text) {}
    MessageArg(const char *utf8) : _text(QString::fromUtf8(utf8)) {}
    // Any value: integers keep their value; everything else enters by its text form.
    MessageArg(const QVariant &value);

    const QString &text() const { return _text; }
    std::optional<qint64> number() const { return _number; }

private:
    QString _text;
    std::optional<qint64> _number;
};

using MessageArgs = QList<MessageArg>;

// A value of a table: a fixed text, or a function of a fixed number of arguments.
class Message {
public:
    using Function = QString (*)(const MessageArgs &args);

    static Message simple(const QString &text) { return Message(text, nullptr, 0); }
    static Message function(int arity, Function function) { return Message({}, function, arity); }

    bool isFunction() const { return _function != nullptr; }
    int arity() const { return _arity; }

    // A fixed text ignores the arguments; a function takes them in order (missing ones are empty).
    QString evaluate(const MessageArgs &args = {}) const { return _function ? _function(args) : _text; }

private:
    Message(const QString &text, Function function, int arity) : _text(text), _function(function), _arity(arity) {}

    QString _text;
    Function _function = nullptr;
    int _arity = 0;
};

// One language's table: the locale name it is registered under and its messages by key.
class MessageLookupBase {
public:
    virtual ~MessageLookupBase() = default;
    MessageLookupBase(const MessageLookupBase &) = delete;
    MessageLookupBase &operator=(const MessageLookupBase &) = delete;

    const QString &localeName() const { return _localeName; }
    const QMap<QString, Message> &messages() const { return _messages; }
    // The message of a key, or nothing when the table lacks it.
    const Message *find(const QString &key) const;

protected:
    explicit MessageLookupBase(const QString &localeName) : _localeName(localeName) {}
    void add(const QString &key, const Message &message) { _messages.insert(key, message); }

private:
    QString _localeName;
    QMap<QString, Message> _messages;
};
