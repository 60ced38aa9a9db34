#!/usr/bin/env python3
"""Generates the app's message code from app/l10n/messages.json.

Output (into the given folder, under l10n/):
  l10n.h, l10n.cpp                 AppLocalizations (one accessor per key) and the key set
  messages_en.h/.cpp               the English table
  messages_zh_CN.h/.cpp            the Simplified Chinese table
  app_localizations_object.h/.cpp  the QML-facing object (one property per key; a
                                   parameterised message's property holds a function)

Data file: a JSON array, one object per key in ascending key order:
  key     lowerCamelCase name (also the accessor's name)
  read    false for keys that no code reads (default true)
  plain   true when the English text is the key's words in sentence case
  args    for parameterised messages: [{"name": ..., "type": "int" | "text" | "any"}]
  en      English text; a template with {arg} places for parameterised messages,
          or {"one": ..., "other": ...} for English singular and plural forms
  zh_CN   Simplified Chinese text (or template)

Usage: gen_l10n.py <messages.json> <output folder>
"""
import json
import os
import re
import sys

LOCALES = ["en", "zh_CN"]
ARG_TYPES = {"int", "text", "any"}
CPP_KEYWORDS = {
    "alignas", "alignof", "and", "and_eq", "asm", "auto", "bitand", "bitor", "bool", "break",
    "case", "catch", "char", "char8_t", "char16_t", "char32_t", "class", "compl", "concept",
    "const", "consteval", "constexpr", "constinit", "const_cast", "continue", "co_await",
    "co_return", "co_yield", "decltype", "default", "delete", "do", "double", "dynamic_cast",
    "else", "enum", "explicit", "export", "extern", "false", "float", "for", "friend", "goto",
    "if", "inline", "int", "long", "mutable", "namespace", "new", "noexcept", "not", "not_eq",
    "nullptr", "operator", "or", "or_eq", "private", "protected", "public", "register",
    "reinterpret_cast", "requires", "return", "short", "signed", "sizeof", "static",
    "static_assert", "static_cast", "struct", "switch", "template", "this", "thread_local",
    "throw", "true", "try", "typedef", "typeid", "typename", "union", "unsigned", "using",
    "virtual", "void", "volatile", "wchar_t", "while", "xor", "xor_eq",
    # names that platform headers define as macros
    "interface", "small", "near", "far", "min", "max", "emit", "signals", "slots", "foreach",
}
PLURAL_FORMS = {"one", "other"}
PLACE = re.compile(r"\{([A-Za-z][A-Za-z0-9]*)\}")


class DataError(Exception):
    pass


def plain_label(key):
    words = re.sub(r"([A-Z])", r" \1", key).lower().split(" ")
    text = " ".join(words)
    return text[0].upper() + text[1:]


def split_template(template, arg_names, where):
    """Splits a template into pieces: ("text", s) and ("arg", index)."""
    pieces = []
    pos = 0
    for m in PLACE.finditer(template):
        if m.start() > pos:
            pieces.append(("text", template[pos:m.start()]))
        name = m.group(1)
        if name not in arg_names:
            raise DataError(f"{where}: unknown argument {{{name}}}")
        pieces.append(("arg", arg_names.index(name)))
        pos = m.end()
    if pos < len(template):
        pieces.append(("text", template[pos:]))
    rest = PLACE.sub("", template)
    if "{" in rest or "}" in rest:
        raise DataError(f"{where}: stray brace")
    return pieces


def load(path):
    with open(path, encoding="utf-8") as f:
        entries = json.load(f)
    if not isinstance(entries, list):
        raise DataError("the data file must hold a list")
    keys = []
    for i, e in enumerate(entries):
        key = e.get("key")
        if not isinstance(key, str) or not re.fullmatch(r"[a-z][A-Za-z0-9]*", key):
            raise DataError(f"entry {i}: bad key {key!r}")
        unknown = set(e) - {"key", "read", "plain", "args", "en", "zh_CN"}
        if unknown:
            raise DataError(f"{key}: unknown fields {sorted(unknown)}")
        keys.append(key)
        args = e.get("args")
        if args is not None:
            if not args or len(args) > 3:
                raise DataError(f"{key}: a parameterised message takes one to three arguments")
            for a in args:
                if a.get("type") not in ARG_TYPES or not re.fullmatch(r"[a-z][A-Za-z0-9]*", a.get("name", "")):
                    raise DataError(f"{key}: bad argument {a!r}")
        names = [a["name"] for a in args] if args else []
        for loc in LOCALES:
            text = e.get(loc)
            if isinstance(text, dict):
                if args is None or loc != "en" or set(text) != PLURAL_FORMS:
                    raise DataError(f"{key}: plural forms are English only and need 'one' and 'other'")
                for form in PLURAL_FORMS:
                    split_template(text[form], names, f"{key}/{loc}/{form}")
            elif isinstance(text, str):
                if args is None:
                    if "{" in text or "}" in text:
                        raise DataError(f"{key}/{loc}: braces in a fixed text")
                else:
                    split_template(text, names, f"{key}/{loc}")
            else:
                raise DataError(f"{key}: missing {loc} text")
        if e.get("plain") and e["en"] != plain_label(key):
            raise DataError(f"{key}: a plain label reads {plain_label(key)!r} in English")
    if keys != sorted(keys):
        raise DataError("keys must be in ascending order")
    if len(set(keys)) != len(keys):
        raise DataError("duplicate keys")
    return entries


def cpp_string(text):
    """A UTF-16 string literal body with everything outside printable ASCII escaped."""
    out = []
    for ch in text:
        c = ord(ch)
        if ch == "\\":
            out.append("\\\\")
        elif ch == '"':
            out.append('\\"')
        elif ch == "\n":
            out.append("\\n")
        elif ch == "?":
            out.append("\\?")  # no trigraphs
        elif 0x20 <= c < 0x7F:
            out.append(ch)
        elif c <= 0xFFFF:
            out.append("\\u%04X" % c)
        else:
            out.append("\\U%08X" % c)
    return "".join(out)


def lit(text):
    return 'QStringLiteral("%s")' % cpp_string(text)


def member_name(key):
    return key + "_" if key in CPP_KEYWORDS else key


def concat_expr(pieces, arg_exprs):
    parts = []
    for kind, value in pieces:
        parts.append(lit(value) if kind == "text" else arg_exprs[value])
    if not parts:
        return "QString()"
    if len(parts) == 1:
        return "QString(%s)" % parts[0]
    return "QString(" + parts[0] + ")" + "".join(" + " + p for p in parts[1:])


def template_expr(text, names, arg_exprs):
    return concat_expr(split_template(text, names, ""), arg_exprs)


def text_expr(text, names, arg_exprs, count_expr):
    """Expression of a (possibly plural) text."""
    if isinstance(text, dict):
        return "(%s == 1 ? %s : %s)" % (
            count_expr,
            template_expr(text["one"], names, arg_exprs),
            template_expr(text["other"], names, arg_exprs),
        )
    return template_expr(text, names, arg_exprs)


HEADER_NOTE = "// Generated by scripts/gen_l10n.py from app/l10n/messages.json. Do not edit.\n"

PARAM_TYPES = {"int": "qint64 ", "text": "const QString &", "any": "const QVariant &"}


def param_list(entry):
    return ", ".join(PARAM_TYPES[a["type"]] + a["name"] for a in entry["args"])


def accessor_declarations(entries, invokable):
    """One getter per fixed text and one method per parameterised message."""
    out = []
    for e in entries:
        name = member_name(e["key"])
        if "args" in e:
            out.append("    %sQString %s(%s) const;\n" % ("Q_INVOKABLE " if invokable else "", name, param_list(e)))
        else:
            out.append("    QString %s() const;\n" % name)
    return "".join(out)


def gen_table(entries, loc):
    ns = "messages_" + loc
    functions = [e for e in entries if "args" in e]
    h = [HEADER_NOTE, "#pragma once\n\n#include \"l10n/message_lookup.h\"\n\n"]
    h.append("// The %s message table.\nnamespace %s {\n\n" % ("English" if loc == "en" else "Simplified Chinese", ns))
    h.append("class MessageLookup final : public MessageLookupBase {\npublic:\n    MessageLookup();\n\n")
    for i, e in enumerate(functions):
        params = ", ".join("const MessageArg &%s" % a["name"] for a in e["args"])
        h.append("    static QString m%d(%s); // %s\n" % (i, params, e["key"]))
    h.append("\nprivate:\n    void _notInlinedMessages();\n};\n\n")
    h.append("// The table, built on the first call and kept until the process ends.\n")
    h.append("const MessageLookupBase &table();\n\n} // namespace %s\n" % ns)

    c = [HEADER_NOTE, '#include "l10n/%s.h"\n\nnamespace %s {\n\n' % (ns, ns)]
    c.append('MessageLookup::MessageLookup() : MessageLookupBase(QStringLiteral("%s"))\n{\n    _notInlinedMessages();\n}\n\n' % loc)
    for i, e in enumerate(functions):
        names = [a["name"] for a in e["args"]]
        params = ", ".join("const MessageArg &%s" % n for n in names)
        exprs = ["%s.text()" % n for n in names]
        c.append("QString MessageLookup::m%d(%s)\n{\n" % (i, params))
        c.append("    return %s;\n}\n\n" % text_expr(e[loc], names, exprs, "%s.number()" % names[0]))
    c.append("void MessageLookup::_notInlinedMessages()\n{\n")
    fi = 0
    for e in entries:
        if "args" in e:
            n = len(e["args"])
            call = ", ".join("args.value(%d)" % j for j in range(n))
            c.append('    add(QStringLiteral("%s"), Message::function(%d, [](const MessageArgs &args) { return m%d(%s); }));\n'
                     % (e["key"], n, fi, call))
            fi += 1
        else:
            c.append('    add(QStringLiteral("%s"), Message::simple(%s));\n' % (e["key"], lit(e[loc])))
    c.append("}\n\nconst MessageLookupBase &table()\n{\n    static const MessageLookup instance;\n    return instance;\n}\n\n")
    c.append("} // namespace %s\n" % ns)
    return "".join(h), "".join(c)


def gen_accessors(entries):
    h = [HEADER_NOTE, "#pragma once\n\n#include <QString>\n#include <QVariant>\n\n#include <array>\n\n"]
    h.append("class LocaleValue;\n\n")
    h.append("// One key of the message tables: its name, whether it is a fixed text or a function of\n"
             "// arguments (and how many), and whether the app's code reads it.\n")
    h.append("struct MessageKeyInfo {\n    const char *key;\n    int arity; // 0 for a fixed text\n    bool read;\n};\n\n")
    h.append("inline constexpr int messageKeyCount = %d;\n" % len(entries))
    h.append("const std::array<MessageKeyInfo, messageKeyCount> &messageKeys();\n\n")
    h.append("// The app's texts: one accessor per message key, each giving the text of the current\n"
             "// locale or, when no table serves it, the English text it carries. The class has no\n"
             "// state: every instance reads the process-wide locale, so all instances are alike.\n")
    h.append("class AppLocalizations {\npublic:\n")
    h.append("    // Makes `locale` the current locale (see app_localizations.cpp).\n")
    h.append("    static AppLocalizations load(const LocaleValue &locale);\n\n")
    h.append(accessor_declarations(entries, invokable=False))
    h.append("};\n")

    c = [HEADER_NOTE, '#include "l10n/l10n.h"\n\n#include "l10n/message_lookup.h"\n#include "l10n/messages_all.h"\n\n']
    c.append("const std::array<MessageKeyInfo, messageKeyCount> &messageKeys()\n{\n")
    c.append("    static constexpr std::array<MessageKeyInfo, messageKeyCount> keys{{\n")
    for e in entries:
        c.append('        {"%s", %d, %s},\n' % (e["key"], len(e.get("args", [])), "true" if e.get("read", True) else "false"))
    c.append("    }};\n    return keys;\n}\n\n")
    for e in entries:
        name = member_name(e["key"])
        key = lit(e["key"])
        if "args" in e:
            names = [a["name"] for a in e["args"]]
            c.append("QString AppLocalizations::%s(%s) const\n{\n" % (name, param_list(e)))
            for n in names:
                c.append("    const MessageArg %sArg(%s);\n" % (n, n))
            exprs = ["%sArg.text()" % n for n in names]
            count = "%sArg.number()" % names[0]
            c.append("    return lookupMessage(%s, %s, {%s});\n}\n\n" % (
                key, text_expr(e["en"], names, exprs, count), ", ".join("%sArg" % n for n in names)))
        else:
            c.append("QString AppLocalizations::%s() const\n{\n    return lookupMessage(%s, %s);\n}\n\n" % (name, key, lit(e["en"])))
    return "".join(h), "".join(c)


def gen_qml_object(entries):
    functions = [e for e in entries if "args" in e]
    h = [HEADER_NOTE, "#pragma once\n\n#include <QHash>\n#include <QJSValue>\n#include <QObject>\n#include <QString>\n#include <QVariant>\n\n"]
    h.append("// The app's texts for QML, one property per key, each notifying `localeChanged`, which\n"
             "// fires whenever AppLocalizations::load switches the locale. A fixed text is a string\n"
             "// property; a parameterised message is a property holding a function, so that\n"
             "// `AppLocalizations.itemsCount(2)` reads a property (and the binding follows the locale)\n"
             "// before it calls the function. QML reaches the object as a singleton, one per engine.\n")
    h.append("class AppLocalizationsObject : public QObject {\n    Q_OBJECT\n")
    h.append("    Q_PROPERTY(QString localeName READ localeName NOTIFY localeChanged)\n")
    for e in entries:
        name = member_name(e["key"])
        if "args" in e:
            h.append("    Q_PROPERTY(QJSValue %s READ %sFunction NOTIFY localeChanged)\n" % (e["key"], e["key"]))
        else:
            h.append("    Q_PROPERTY(QString %s READ %s NOTIFY localeChanged)\n" % (e["key"], name))
    h.append("\npublic:\n    explicit AppLocalizationsObject(QObject *parent = nullptr);\n\n")
    h.append("    // The current locale name (empty before the first load).\n    QString localeName() const;\n\n")
    h.append(accessor_declarations(entries, invokable=False))
    h.append("\n    // The text of the parameterised message `key` for up to three arguments in the\n"
             "    // message's order; the empty text for a key that is no parameterised message.\n")
    h.append("    Q_INVOKABLE QString formatMessage(const QString &key, const QVariant &a = {}, const QVariant &b = {},\n"
             "                                      const QVariant &c = {}) const;\n\n")
    h.append("    // The functions behind the parameterised properties (undefined outside a JS engine).\n")
    for e in functions:
        h.append("    QJSValue %sFunction() const;\n" % e["key"])
    h.append("\nQ_SIGNALS:\n    void localeChanged();\n\nprivate:\n")
    h.append("    QJSValue messageFunction(const QString &key) const;\n")
    h.append("    mutable QHash<QString, QJSValue> _functions;\n};\n")

    c = [HEADER_NOTE, '#include "l10n/app_localizations_object.h"\n\n#include "l10n/l10n.h"\n#include "l10n/messages_all.h"\n\n#include <QJSEngine>\n\n']
    c.append("AppLocalizationsObject::AppLocalizationsObject(QObject *parent) : QObject(parent)\n{\n")
    c.append("    connect(&localeNotifier(), &LocaleNotifier::localeChanged, this, &AppLocalizationsObject::localeChanged);\n}\n\n")
    c.append("QString AppLocalizationsObject::localeName() const\n{\n    return currentLocaleName().value_or(QString());\n}\n\n")
    c.append("QJSValue AppLocalizationsObject::messageFunction(const QString &key) const\n{\n")
    c.append("    QJSEngine *engine = qjsEngine(this);\n    if (!engine)\n        return {};\n")
    c.append("    QJSValue &function = _functions[key];\n    if (function.isUndefined()) {\n")
    c.append("        // formatMessage bound to this object and the key: f(a, b, c) = formatMessage(key, a, b, c).\n")
    c.append("        const QJSValue format = engine->toScriptValue(const_cast<AppLocalizationsObject *>(this)).property(QStringLiteral(\"formatMessage\"));\n")
    c.append("        function = format.property(QStringLiteral(\"bind\")).callWithInstance(format, {QJSValue(QJSValue::NullValue), key});\n")
    c.append("    }\n    return function;\n}\n\n")
    conv = {"int": "%s.toLongLong()", "text": "%s.toString()", "any": "%s"}
    c.append("QString AppLocalizationsObject::formatMessage(const QString &key, const QVariant &a, const QVariant &b, const QVariant &c) const\n{\n")
    for e in functions:
        args = ", ".join(conv[arg["type"]] % v for arg, v in zip(e["args"], ["a", "b", "c"]))
        c.append('    if (key == QLatin1String("%s"))\n        return %s(%s);\n' % (e["key"], member_name(e["key"]), args))
    c.append("    return {};\n}\n\n")
    for e in entries:
        name = member_name(e["key"])
        if "args" in e:
            names = [a["name"] for a in e["args"]]
            c.append("QString AppLocalizationsObject::%s(%s) const\n{\n    return AppLocalizations().%s(%s);\n}\n\n" % (name, param_list(e), name, ", ".join(names)))
            c.append('QJSValue AppLocalizationsObject::%sFunction() const\n{\n    return messageFunction(QStringLiteral("%s"));\n}\n\n' % (e["key"], e["key"]))
        else:
            c.append("QString AppLocalizationsObject::%s() const\n{\n    return AppLocalizations().%s();\n}\n\n" % (name, name))
    return "".join(h), "".join(c)


def write(folder, name, text):
    path = os.path.join(folder, "l10n", name)
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return  # unchanged: keep the time stamp, so nothing recompiles
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)


def main(argv):
    if len(argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    try:
        entries = load(argv[1])
    except (DataError, ValueError, KeyError) as err:
        print(f"gen_l10n: {argv[1]}: {err}", file=sys.stderr)
        return 1
    outputs = {}
    outputs["l10n.h"], outputs["l10n.cpp"] = gen_accessors(entries)
    for loc in LOCALES:
        outputs[f"messages_{loc}.h"], outputs[f"messages_{loc}.cpp"] = gen_table(entries, loc)
    outputs["app_localizations_object.h"], outputs["app_localizations_object.cpp"] = gen_qml_object(entries)
    for name, text in outputs.items():
        write(argv[2], name, text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
