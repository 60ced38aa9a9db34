/*
 * Lets a QML page edit one area of the patch config through string keys, while the typed work is
 * done by an OverrideSpec. A template adapter turns each key name into its enum value, calls the
 * spec and turns the results back into names, so the model needs no knowledge of the enum or the
 * record type. Reads go from the container's patch through the area to the page, and writes go
 * back through the same area. An area has to be set first: until then getters give empty results
 * and writes do nothing.
 */
#include "views/override/override_editor_model.h"

#include "enum/enum_support.h"
#include "views/override/override_glyphs.h"

#include <QPointer>
#include <QVariantMap>

namespace {

// The length is passed along with the pointer, so the conversion does not depend on a terminating
// zero.
template <class K>
QString keyName(K key)
{
    const auto name = enumWireName(key);
    return QString::fromUtf8(name.data(), qsizetype(name.size()));
}

// Gives nullopt for a name the enum does not know; each caller picks its own fallback, so a stray
// key from QML is harmless to parse.
template <class K>
std::optional<K> keyOf(const QString &name)
{
    return enumFromWireName<K>(name.toStdString());
}

// Adapts a typed spec to the string interface. It holds no user data: each call reads or updates
// the container or patch it is given, which is why even the writing methods are const and one
// instance can be shared by many rows.
template <class K, class M>
class SpecArea : public OverrideArea {
public:
    explicit SpecArea(OverrideSpec<K, M> spec) : _spec(std::move(spec)) {}

    QStringList offered() const override { return names(_spec.keys); }
    QStringList stored(state::ProviderContainer &container) const override
    {
        // Takes the stored set as it is, without passing it through the spec's list of offered
        // keys as shown() does.
        QStringList out;
        for (K key : _spec.target.read(container).keys)
            out << keyName(key);
        return out;
    }
    QStringList shown(state::ProviderContainer &container) const override
    {
        return names(_spec.shownKeys(_spec.target.read(container).keys));
    }
    QStringList candidates(state::ProviderContainer &container) const override
    {
        return names(_spec.candidates(_spec.target.read(container).keys));
    }
    // Names are parsed, grouped by the spec and turned back into names. A name that does not parse
    // drops out here, so the sections may hold fewer keys than were given.
    QList<std::pair<QString, QStringList>> sectionsOf(const QStringList &keys, const AppLocalizations &l10n) const override
    {
        QList<std::pair<QString, QStringList>> out;
        for (const auto &[title, members] : _spec.sectionsOf(l10n, keysOf(keys)))
            out.append({title, names(members)});
        return out;
    }
    std::optional<QString> footerOf(const QStringList &keys, const AppLocalizations &l10n) const override
    {
        return _spec.footerOf(keysOf(keys), l10n);
    }
    QString label(const QString &key, const AppLocalizations &l10n) const override
    {
        // An unknown key is its own label, so the caller still has some text to display.
        auto parsed = keyOf<K>(key);
        return parsed ? _spec.labelOf(*parsed, l10n) : key;
    }
    std::optional<QString> description(const QString &key, const AppLocalizations &l10n) const override
    {
        auto parsed = keyOf<K>(key);
        return parsed ? _spec.descriptionOf(*parsed, l10n) : std::nullopt;
    }
    QString areaDescription(const AppLocalizations &l10n) const override { return _spec.target.description(l10n); }
    OverrideFieldLimits field(const QString &key) const override
    {
        // An unknown key gets the default limits, whose kind is toggle. In the model that means an
        // empty subtitle, no validation message and nothing written by submitText().
        auto parsed = keyOf<K>(key);
        return parsed ? OverrideFieldLimits(_spec.fieldOf(*parsed)) : OverrideFieldLimits();
    }
    // Works on the patch it is handed, not on the container, so a row's selector can apply it to
    // whichever patch it receives. The model record has a value for every key, so this also
    // answers for keys that are not overridden.
    QVariant valueIn(const PatchClashConfig &patch, const QString &key) const override
    {
        auto parsed = keyOf<K>(key);
        return parsed ? _spec.fieldOf(*parsed).getter(_spec.target.reader(patch).model) : QVariant();
    }
    void setValue(state::ProviderContainer &container, const QString &key, const QVariant &value) const override
    {
        // The offered check is needed here because writeModel() does not make it, unlike the
        // spec's add and remove. Only the value changes: a key outside the stored set stays
        // outside, and adding it later resets the value to the default.
        auto parsed = keyOf<K>(key);
        if (!parsed || !_spec.keys.contains(*parsed))
            return;
        _spec.target.writeModel(container, _spec.fieldOf(*parsed).setter, value);
    }
    void add(state::ProviderContainer &container, const QString &key) const override
    {
        if (auto parsed = keyOf<K>(key))
            _spec.add(container, *parsed);
    }
    void remove(state::ProviderContainer &container, const QString &key) const override
    {
        if (auto parsed = keyOf<K>(key))
            _spec.remove(container, *parsed);
    }

private:
    static QStringList names(const QList<K> &keys)
    {
        QStringList out;
        for (K key : keys)
            out << keyName(key);
        return out;
    }
    // Skips names that do not parse, so the result can be shorter than the input; the order of the
    // rest is kept.
    static QList<K> keysOf(const QStringList &names)
    {
        QList<K> out;
        for (const QString &name : names)
            if (auto key = keyOf<K>(name))
                out.append(*key);
        return out;
    }

    // Held by value, since one spec factory returns a reference and the other a temporary.
    OverrideSpec<K, M> _spec;
};

QString kindName(OverrideFieldKind kind)
{
    switch (kind) {
    case OverrideFieldKind::toggle: return QStringLiteral("toggle");
    case OverrideFieldKind::options: return QStringLiteral("options");
    case OverrideFieldKind::number: return QStringLiteral("number");
    case OverrideFieldKind::text: return QStringLiteral("text");
    case OverrideFieldKind::list: return QStringLiteral("list");
    }
    // Reached only if the value is none of the enumerators; the switch has no default so that a
    // compiler can warn when a new kind is not handled.
    return {};
}

} // namespace

// Reads the patch once and shares valueIn() with the rows, so both convert a key's value in the
// same way.
QVariant OverrideArea::value(state::ProviderContainer &container, const QString &key) const
{
    return valueIn(container.read(patchClashConfigProvider), key);
}

std::unique_ptr<OverrideArea> OverrideArea::named(const QString &name)
{
    // The match is exact and case-sensitive: "DNS" yields null, and the model then behaves as if
    // it had no area.
    if (name == QLatin1String("dns"))
        return std::make_unique<SpecArea<DnsOverrideKey, Dns>>(dnsOverrideSpec());
    if (name == QLatin1String("tun"))
        return std::make_unique<SpecArea<TunOverrideKey, ProfileTun>>(appTunOverrideSpec());
    return nullptr;
}

OverrideEditorModel::OverrideEditorModel(QObject *parent) : SettingsViewModel(parent)
{
    // Both constructors register the glyphs, because either may be the first to run; repeated
    // calls are harmless.
    OverrideGlyphs::registerGlyphs();
    watch(patchClashConfigProvider);
}

OverrideEditorModel::OverrideEditorModel(state::ProviderContainer &container, const QString &area, QObject *parent)
    : SettingsViewModel(container, parent)
{
    OverrideGlyphs::registerGlyphs();
    watch(patchClashConfigProvider);
    // Comes last, as it emits changed() and builds on the container passed to the base class.
    setArea(area);
}

void OverrideEditorModel::setArea(const QString &area)
{
    // Setting the same name again keeps the existing rows and emits nothing. The name starts
    // empty, so an empty area on a new model also ends here.
    if (area == _areaName)
        return;
    _areaName = area;
    // Null for an unknown name, although area() still reports that name. Existing rows hold their
    // own reference to the previous area, so replacing it before they are deleted leaves them
    // nothing dangling.
    _area = OverrideArea::named(area);
    // Rows belong to the old area's keys and must go before changed() is emitted, so that a reader
    // reacting to the signal gets new ones from row(). A QPointer is null if its row was already
    // destroyed, and deleting null does nothing.
    for (const QPointer<ConfigItem> &row : std::as_const(_rows))
        delete row.data();
    _rows.clear();
    Q_EMIT changed();
}

QString OverrideEditorModel::description() const { return _area ? _area->areaDescription(l10n()) : QString(); }
QString OverrideEditorModel::emptyTitle() const { return l10n().nullTip(l10n().overrideEntries()); }
// Counts shown keys, not stored ones: if the stored set holds only keys the spec does not offer,
// the page is empty.
bool OverrideEditorModel::isEmpty() const { return !_area || _area->shown(container()).isEmpty(); }
bool OverrideEditorModel::canAdd() const { return _area && !_area->candidates(container()).isEmpty(); }
QStringList OverrideEditorModel::shownKeys() const { return _area ? _area->shown(container()) : QStringList(); }

QString OverrideEditorModel::label(const QString &key) const { return _area ? _area->label(key, l10n()) : QString(); }
QVariant OverrideEditorModel::value(const QString &key) const
{
    return _area ? _area->value(container(), key) : QVariant();
}

// Formats the current value by kind. A list of three entries gives the text of itemsCount(3) and
// an empty one the text for none; a toggle has no second line.
QString OverrideEditorModel::subtitle(const QString &key) const
{
    if (!_area)
        return {};
    const OverrideFieldLimits field = _area->field(key);
    const QVariant current = value(key);
    switch (field.kind) {
    case OverrideFieldKind::toggle:
        return {};
    case OverrideFieldKind::options:
        // The label function may be absent, and calling an empty std::function throws, so the
        // stored name stands in for it.
        return field.labelOf ? field.labelOf(current.toString()) : current.toString();
    case OverrideFieldKind::number:
        return QString::number(current.toLongLong());
    case OverrideFieldKind::text:
        return current.toString();
    case OverrideFieldKind::list: {
        const qsizetype count = current.toStringList().size();
        return count == 0 ? l10n().none() : l10n().itemsCount(count);
    }
    }
    return {};
}

QVariantList OverrideEditorModel::sections() const
{
    QVariantList out;
    if (!_area)
        return out;
    // Fetched once, so that all titles, labels and footers of one result come from the same texts.
    const AppLocalizations texts = l10n();
    for (const auto &[title, keys] : _area->sectionsOf(shownKeys(), texts)) {
        QVariantList entries;
        for (const QString &key : keys) {
            const OverrideFieldLimits field = _area->field(key);
            QVariantList options;
            for (const QString &option : field.options)
                options << QVariantMap{{QStringLiteral("value"), option},
                                       {QStringLiteral("label"), field.labelOf ? field.labelOf(option) : option}};
            entries << QVariantMap{{QStringLiteral("key"), key},
                                   {QStringLiteral("label"), _area->label(key, texts)},
                                   {QStringLiteral("kind"), kindName(field.kind)},
                                   {QStringLiteral("options"), options},
                                   {QStringLiteral("maxLength"), field.maxLength}};
        }
        // The title can serve as the key because grouping merges equal titles, so none occurs
        // twice in the list. The footer covers this section's keys, whereas footer() joins those
        // of all shown keys.
        out << QVariantMap{{QStringLiteral("key"), title},
                           {QStringLiteral("title"), title},
                           {QStringLiteral("footer"), orEmpty(_area->footerOf(keys, texts))},
                           {QStringLiteral("entries"), entries}};
    }
    return out;
}

QString OverrideEditorModel::footer() const { return _area ? orEmpty(_area->footerOf(shownKeys(), l10n())) : QString(); }

// Uses the same grouping as sections(), but on the offered keys the stored set lacks; when all are
// overridden the list is empty.
QVariantList OverrideEditorModel::candidateSections() const
{
    QVariantList out;
    if (!_area)
        return out;
    const AppLocalizations texts = l10n();
    for (const auto &[title, keys] : _area->sectionsOf(_area->candidates(container()), texts)) {
        QVariantList items;
        for (const QString &key : keys)
            items << QVariantMap{{QStringLiteral("key"), key},
                                 {QStringLiteral("title"), _area->label(key, texts)},
                                 {QStringLiteral("subtitle"), orEmpty(_area->description(key, texts))}};
        out << QVariantMap{{QStringLiteral("title"), title}, {QStringLiteral("items"), items}};
    }
    return out;
}

void OverrideEditorModel::add(const QString &key)
{
    // No signal is emitted here; the model follows the patch through the watch set up in its
    // constructors. The same holds for remove() and setValue().
    if (_area)
        _area->add(container(), key);
}

void OverrideEditorModel::remove(const QString &key)
{
    if (_area)
        _area->remove(container(), key);
}

void OverrideEditorModel::setValue(const QString &key, const QVariant &value)
{
    if (_area)
        _area->setValue(container(), key, value);
}

// A number must not be empty and has to pass the range check, while an empty text is accepted
// without asking the validator. Other kinds give an empty string, meaning no objection.
QString OverrideEditorModel::validateText(const QString &key, const QString &text) const
{
    if (!_area)
        return {};
    const OverrideFieldLimits field = _area->field(key);
    const QString trimmed = text.trimmed();
    const AppLocalizations texts = l10n();
    const QString name = _area->label(key, texts);
    if (field.kind == OverrideFieldKind::number) {
        if (trimmed.isEmpty())
            return texts.emptyTip(name);
        return orEmpty(OverrideFields::validateNumber(trimmed, name, field.min, field.max, texts));
    }
    if (field.kind == OverrideFieldKind::text) {
        if (trimmed.isEmpty() || !field.validator)
            return {};
        return orEmpty(field.validator(trimmed, texts));
    }
    return {};
}

QString OverrideEditorModel::submitText(const QString &key, const QString &text)
{
    if (!_area)
        return {};
    // Must come before the write: the dereference of parseInteger() below relies on text that is
    // not a number having been turned away here. For example, " 0x10 " is trimmed, accepted if 16
    // lies in the field's range, and written as 16.
    const QString error = validateText(key, text);
    if (!error.isEmpty())
        return error;
    const OverrideFieldLimits field = _area->field(key);
    const QString trimmed = text.trimmed();
    if (field.kind == OverrideFieldKind::number)
        setValue(key, QVariant(qint64(*OverrideFields::parseInteger(trimmed))));
    else if (field.kind == OverrideFieldKind::text)
        setValue(key, QVariant(trimmed));
    return {};
}

QString OverrideEditorModel::validateListEntry(const QString &key, const QString &entry) const
{
    if (!_area)
        return {};
    // The entry goes to the validator as typed, without trimming; a field with no validator
    // accepts everything.
    const OverrideFieldLimits field = _area->field(key);
    return field.validator ? orEmpty(field.validator(entry, l10n())) : QString();
}

int OverrideEditorModel::maxLength(const QString &key) const { return _area ? _area->field(key).maxLength : 0; }

// Builds a row on first request and caches it. The test is on offered keys, not shown ones, so a
// key that is not overridden yet can have a row too.
ConfigItem *OverrideEditorModel::row(const QString &key)
{
    if (!_area || !_area->offered().contains(key))
        return nullptr;
    // A missing entry and a row destroyed elsewhere both read as null, so the row is then built
    // anew and the insert below replaces the stale entry.
    if (ConfigItem *made = _rows.value(key))
        return made;
    // The callbacks capture this shared copy and not the model, so a row keeps working on the area
    // it was made for.
    const std::shared_ptr<const OverrideArea> area = _area;
    const OverrideFieldLimits field = area->field(key);
    // Composes valueIn() with a conversion to the type the row needs. It is generic because that
    // type differs by kind: bool, QString or QStringList. A number is selected as text, so 9000
    // reaches its row as "9000".
    const auto select = [area, key](auto convert) {
        return selectOf(patchClashConfigProvider,
                        [area, key, convert](const PatchClashConfig &patch) { return convert(area->valueIn(patch, key)); });
    };
    const ConfigTitleOf titleOf = [area, key](const AppLocalizations &texts) { return area->label(key, texts); };
    const auto trimmed = [](const QString &text) { return std::optional<QString>(text.trimmed()); };
    ConfigItem *made = nullptr;
    switch (field.kind) {
    case OverrideFieldKind::toggle:
        made = ConfigToggleItem{select([](const QVariant &v) { return v.toBool(); }), titleOf,
                                [area, key](state::ProviderContainer &c, bool on) { area->setValue(c, key, QVariant(on)); }}
                   .make(container(), this);
        break;
    case OverrideFieldKind::options:
        made = ConfigOptionsItem<QString>{select([](const QVariant &v) { return v.toString(); }), titleOf,
                                          [area, key](state::ProviderContainer &c, const QString &option) {
                                              area->setValue(c, key, QVariant(option));
                                          },
                                          std::vector<QString>(field.options.begin(), field.options.end()),
                                          [labelOf = field.labelOf](const QString &option) {
                                              // Works on a captured copy of the label function,
                                              // since the field it comes from is local to row()
                                              // and gone when the row calls this.
                                              return labelOf ? labelOf(option) : option;
                                          }}
                   .make(container(), this);
        break;
    case OverrideFieldKind::number: {
        ConfigTextItem number;
        number.selector = select([](const QVariant &v) { return QString::number(v.toLongLong()); });
        number.titleOf = titleOf;
        number.onChanged = [area, key](state::ProviderContainer &c, const QString &text) {
            // Text that does not parse is dropped without a write; otherwise the value is passed
            // as qint64, the type a number field's setter expects.
            if (const auto parsed = OverrideFields::parseInteger(text))
                area->setValue(c, key, QVariant(qint64(*parsed)));
        };
        number.maxLength = field.maxLength;
        number.numberKeyboard = true;
        // The limits are copied for the row's lifetime, but the label is looked up at each check
        // so that it follows the texts passed in.
        number.validator = [area, key, min = field.min, max = field.max](const QString &text, const AppLocalizations &texts) {
            return OverrideFields::validateNumber(text, area->label(key, texts), min, max, texts);
        };
        number.normalizer = trimmed;
        made = number.make(container(), this);
        break;
    }
    case OverrideFieldKind::text: {
        ConfigTextItem text;
        text.selector = select([](const QVariant &v) { return v.toString(); });
        text.titleOf = titleOf;
        text.onChanged = [area, key](state::ProviderContainer &c, const QString &entered) {
            area->setValue(c, key, QVariant(entered));
        };
        text.maxLength = field.maxLength;
        text.validator = field.validator;
        text.normalizer = trimmed;
        // Agrees with validateText(), which accepts an empty text.
        text.allowEmpty = true;
        made = text.make(container(), this);
        break;
    }
    case OverrideFieldKind::list:
        made = ConfigListEditItem{select([](const QVariant &v) { return v.toStringList(); }), titleOf,
                                  [area, key](state::ProviderContainer &c, const QStringList &list) {
                                      area->setValue(c, key, QVariant(list));
                                  },
                                  field.maxLength, field.validator}
                   .make(container(), this);
        break;
    }
    // A null row, possible only for a kind outside the switch, is not cached.
    if (made)
        _rows.insert(key, made);
    return made;
}

void OverrideEditorModel::offerCandidates(SelectionSheetModel *sheet)
{
    if (!sheet)
        return;
    sheet->setSections(candidateSections());
    // This model is the connection's context: once it has gone, picks reach nothing.
    connect(sheet, &SelectionSheetModel::selected, this, &OverrideEditorModel::add);
}
