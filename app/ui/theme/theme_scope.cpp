/*
 * Holds the theme state of a subtree and carries it to the items below. Scheme settings are
 * stored, announced and then turned into a new scheme by rebuild, while publish does the first
 * derivation on demand. The attached objects find their nearest scope through a ScopeTracker,
 * connect to its signals and fall back to defaults where there is none. Surface levels follow the
 * same pattern without any derivation; icon values are instead looked up by walking the parents on
 * each call.
 */
#include "ui/theme/theme_scope.h"
#include "ui/glass/liquid_glass_style.h"
#include "ui/theme/theme_extensions.h"

void ThemeColors::setScheme(const ColorScheme &scheme)
{
    // The ThemeColors object stays the same when its scheme changes, so QML keeps its pointer and
    // reads the colours again on this one signal.
    if (scheme == _scheme)
        return;
    _scheme = scheme;
    Q_EMIT changed();
}

ThemeScope::ThemeScope(QQuickItem *parent)
    : QQuickItem(parent), _dialogRadius(AppShapes::dialog), _colors(new ThemeColors(this))
{
}

void ThemeScope::componentComplete()
{
    QQuickItem::componentComplete();
    publish();
}

void ThemeScope::publish() const
{
    if (_published)
        return;
    // Set before the work, so that a read of colors() from a deriveScheme override or a handler of
    // changed returns at once instead of recursing.
    _published = true;
    // Nobody has seen a scheme of this scope yet: no change to announce.
    _elevated = deriveElevatedScheme();
    _colors->setScheme(deriveScheme());
}

void ThemeScope::setSeedColor(const QColor &seed)
{
    if (seed == _seed)
        return;
    _seed = seed;
    Q_EMIT settingsChanged();
    rebuild();
}

void ThemeScope::setDark(bool dark)
{
    if (dark == _dark)
        return;
    _dark = dark;
    // Sent before rebuild: once the scope is published, a handler that runs here sees dark()
    // already true but scheme() still light. Code that needs the new colours must listen to
    // schemeChanged.
    Q_EMIT settingsChanged();
    rebuild();
}

void ThemeScope::setColorStyle(ColorStyle style)
{
    if (style == _style)
        return;
    _style = style;
    Q_EMIT settingsChanged();
    rebuild();
}

void ThemeScope::setPureBlack(bool pureBlack)
{
    if (pureBlack == _pureBlack)
        return;
    _pureBlack = pureBlack;
    Q_EMIT settingsChanged();
    rebuild();
}

void ThemeScope::setReduceMotion(bool reduce)
{
    if (reduce == _reduceMotion)
        return;
    _reduceMotion = reduce;
    Q_EMIT reduceMotionChanged();
}

void ThemeScope::setTextScale(double scale)
{
    if (scale == _textScale)
        return;
    // No rebuild here, since the scale plays no part in the colours; fonts apply it when they are
    // read.
    _textScale = scale;
    Q_EMIT textScaleChanged();
}

void ThemeScope::setDialogRadius(double radius)
{
    if (radius == _dialogRadius)
        return;
    _dialogRadius = radius;
    Q_EMIT settingsChanged();
}

void ThemeScope::setPlatform(const QString &platform)
{
    if (platform == _platform)
        return;
    _platform = platform;
    Q_EMIT settingsChanged();
}

void ThemeScope::setTextTheme(const TextTheme &theme)
{
    // There is no equality check, so setting the same text theme again still sends the signal, and
    // ThemeCrossFade starts a fade on it.
    _textTheme = theme;
    Q_EMIT textThemeChanged();
}

QFont ThemeScope::slotFont(int slot, bool emphasized) const
{
    // The slot number may come from QML, so it is held in range: -3 reads slot 0 and a number past
    // the end reads the last slot.
    const auto s = AppTextStyle::Slot(std::clamp(slot, 0, int(AppTextStyle::count_) - 1));
    return AppTextStyle::of(_textTheme, s, emphasized).toFont(_textScale);
}

double ThemeScope::slotLineHeight(int slot) const
{
    const auto s = AppTextStyle::Slot(std::clamp(slot, 0, int(AppTextStyle::count_) - 1));
    return AppTextStyle::of(_textTheme, s).lineHeight(_textScale);
}

QString ThemeScope::slotName(int slot) const
{
    const auto s = AppTextStyle::Slot(std::clamp(slot, 0, int(AppTextStyle::count_) - 1));
    return QString::fromLatin1(AppTextStyle::name(s));
}

ColorScheme ThemeScope::deriveScheme() const
{
    return ColorSchemeExtension::toPureBlack(
        seededColorScheme(_dark ? Brightness::dark : Brightness::light, _seed.rgba(), _style), _pureBlack);
}

std::optional<ColorScheme> ThemeScope::deriveElevatedScheme() const
{
    if (!_dark)
        return std::nullopt;
    // Seeded afresh instead of taken from the published scheme, which has already been through
    // toPureBlack with the current setting.
    return elevatedSchemeFor(seededColorScheme(Brightness::dark, _seed.rgba(), _style), _pureBlack);
}

void ThemeScope::rebuild()
{
    // Several settings given before the first read thus cost one derivation, made by publish.
    if (!_published)
        return;
    const ColorScheme scheme = deriveScheme();
    std::optional<ColorScheme> elevated = deriveElevatedScheme();
    // Compared before the move below overwrites the old value.
    const bool elevatedChanged = elevated != _elevated;
    // Whoever hears of the new scheme reads the new elevated one with it.
    _elevated = std::move(elevated);
    if (scheme != _colors->scheme()) {
        // ThemeCrossFade keeps its old frame on this signal, so it must come before setScheme,
        // which makes the colours change at once.
        Q_EMIT schemeAboutToChange();
        _colors->setScheme(scheme);
        Q_EMIT schemeChanged();
    }
    // In a light scope the elevated scheme is empty before and after, so a new seed there sends
    // only the scheme signals.
    if (elevatedChanged)
        Q_EMIT elevatedSchemeChanged();
}

const ColorScheme &ThemeScope::defaultScheme()
{
    static const ColorScheme scheme = seededColorScheme(Brightness::light, kitSeedColor);
    return scheme;
}

// The reference stays tied to the scope: its contents change on a rebuild and it ends with the
// scope. Copy the scheme to keep it longer.
const ColorScheme &ThemeScope::schemeOf(const QQuickItem *item)
{
    const ThemeScope *scope = of(item);
    return scope ? scope->scheme() : defaultScheme();
}

int ThemeScope::motionDuration(const QQuickItem *item, int duration)
{
    const ThemeScope *scope = of(item);
    return scope && scope->reduceMotion() ? 0 : duration;
}

ThemeScopeAttached *ThemeScope::qmlAttachedProperties(QObject *object) { return new ThemeScopeAttached(object); }

ThemeFonts::ThemeFonts(ThemeScopeAttached *owner) : QObject(owner), _owner(owner) {}

QFont ThemeFonts::font(int slot, bool emphasized) const
{
    if (ThemeScope *scope = _owner->scope())
        return scope->slotFont(slot, emphasized);
    // Outside any scope the slot comes from a default TextTheme, with no scale passed.
    const auto s = AppTextStyle::Slot(std::clamp(slot, 0, int(AppTextStyle::count_) - 1));
    return AppTextStyle::of(TextTheme{}, s, emphasized).toFont();
}

QFont ThemeFonts::weighted(int slot, int weight) const
{
    // Starts from the slot's own font, so the theme's family and text scale still apply; a weight
    // of 1200 becomes 900.
    QFont result = font(slot);
    result.setWeight(QFont::Weight(std::clamp(weight, 100, 900)));
    return result;
}

double ThemeFonts::lineHeight(int slot) const
{
    if (ThemeScope *scope = _owner->scope())
        return scope->slotLineHeight(slot);
    const auto s = AppTextStyle::Slot(std::clamp(slot, 0, int(AppTextStyle::count_) - 1));
    return AppTextStyle::of(TextTheme{}, s).lineHeight();
}

ThemeScopeAttached::ThemeScopeAttached(QObject *object) : QObject(object), _fonts(new ThemeFonts(this))
{
    if (QQuickItem *item = attachee(object)) {
        _tracker = new ScopeTracker(item, &isScope<ThemeScope>, this);
        connect(_tracker, &ScopeTracker::scopeChanged, this, &ThemeScopeAttached::rebind);
    }
    // Fills the seen values for the first time; nothing can be connected to this object yet, so
    // the signals sent here reach nobody.
    rebind();
}

ThemeColors *ThemeScopeAttached::colors() const
{
    if (ThemeScope *scope = this->scope())
        return scope->colors();
    // One object shared by all attached objects without a scope and kept until the program ends.
    // Since the pointer is the same each time, rebind sees no change between two places outside
    // any scope.
    static ThemeColors *fallback = [] {
        auto *colors = new ThemeColors();
        colors->setScheme(ThemeScope::defaultScheme());
        return colors;
    }();
    return fallback;
}

void ThemeScopeAttached::rebind()
{
    // The lambdas connected below can be removed only through their stored handles; left in place,
    // a former scope would go on sending signals through this object.
    for (const auto &c : std::as_const(_connections))
        disconnect(c);
    _connections.clear();
    // The values QML last saw are compared with the new scope's; the old
    // scope is not read again (it may be in its destructor).
    _scope = _tracker ? _tracker->scopeAs<ThemeScope>() : nullptr;
    if (ThemeScope *scope = this->scope()) {
        _connections << connect(scope, &ThemeScope::reduceMotionChanged, this, [this] {
            // Kept up to date here too, so that a later rebind compares with the value last
            // announced.
            _seenMotion = reduceMotion();
            Q_EMIT reduceMotionChanged();
        }) << connect(scope, &ThemeScope::textScaleChanged, this, [this] {
            _seenScale = textScale();
            Q_EMIT textScaleChanged();
            // Slot fonts and line heights include the scale, so they change with it.
            Q_EMIT fontsChanged();
        }) << connect(scope, &ThemeScope::textThemeChanged, this, &ThemeScopeAttached::fontsChanged);
    }
    // Sent on every rebind, because no earlier text theme is remembered to compare with.
    Q_EMIT fontsChanged();
    // Compares objects, not colours: a new scheme within one scope is announced by
    // ThemeColors::changed. Reading colors() also publishes the new scope if nobody has read it
    // yet.
    if (colors() != _seenColors) {
        _seenColors = colors();
        Q_EMIT colorsChanged();
    }
    if (reduceMotion() != _seenMotion) {
        _seenMotion = reduceMotion();
        Q_EMIT reduceMotionChanged();
    }
    // Moving from a scope at 1.0 to one at 1.25 sends this once; moving on to another at 1.25
    // sends nothing.
    if (textScale() != _seenScale) {
        _seenScale = textScale();
        Q_EMIT textScaleChanged();
    }
}

void SurfaceScope::setLevel(SurfaceLevel level)
{
    if (level == _level)
        return;
    _level = level;
    Q_EMIT levelChanged();
}

SurfaceLevel SurfaceScope::levelOf(const QQuickItem *item)
{
    const SurfaceScope *scope = nearestScope<SurfaceScope>(item);
    return scope ? scope->level() : SurfaceLevel::page;
}

SurfaceScopeAttached *SurfaceScope::qmlAttachedProperties(QObject *object) { return new SurfaceScopeAttached(object); }

SurfaceScopeAttached::SurfaceScopeAttached(QObject *object) : QObject(object)
{
    if (QQuickItem *item = attachee(object)) {
        _tracker = new ScopeTracker(item, &isScope<SurfaceScope>, this);
        connect(_tracker, &ScopeTracker::scopeChanged, this, &SurfaceScopeAttached::rebind);
    }
    rebind();
}

void SurfaceScopeAttached::rebind()
{
    disconnect(_connection);
    _scope = _tracker ? _tracker->scopeAs<SurfaceScope>() : nullptr;
    // Serves both a move to another scope and a new level in the same one. The last level starts
    // at 0, page, so an item first attached under a card scope goes to 1 and signals, while one
    // under a page scope stays quiet.
    auto notifyIfChanged = [this] {
        if (level() != _last) {
            _last = level();
            Q_EMIT levelChanged();
        }
    };
    if (_scope)
        _connection = connect(_scope, &SurfaceScope::levelChanged, this, notifyIfChanged);
    notifyIfChanged();
}

void IconTheme::setColor(const QColor &color)
{
    if (color == _color)
        return;
    _color = color;
    Q_EMIT changed();
}

void IconTheme::setSize(double size)
{
    if (size == _size)
        return;
    _size = size;
    Q_EMIT changed();
}

void IconTheme::setFill(double fill)
{
    if (fill == _fill)
        return;
    _fill = fill;
    Q_EMIT changed();
}

void IconTheme::setIconOpacity(double opacity)
{
    if (opacity == _opacity)
        return;
    _opacity = opacity;
    Q_EMIT changed();
}

IconTheme::Resolved IconTheme::resolve(const QQuickItem *item)
{
    Resolved r;
    bool opacitySet = false;
    // The walk starts at the parent, so an IconTheme passed in does not count itself. Each value
    // is settled by the nearest theme that sets it: an inner size of 20 without a colour, inside a
    // red theme of size 24, gives red at 20.
    for (QQuickItem *p = item ? item->parentItem() : nullptr; p; p = p->parentItem()) {
        const auto *theme = qobject_cast<IconTheme *>(p);
        if (!theme)
            continue;
        if (!r.color.isValid() && theme->color().isValid())
            r.color = theme->color();
        if (r.size < 0 && theme->size() >= 0)
            r.size = theme->size();
        if (r.fill < 0 && theme->fill() >= 0)
            r.fill = theme->fill();
        // Opacity has no unset value, so the nearest IconTheme decides it even at its default: an
        // inner 1 hides an outer 0.5.
        if (!opacitySet) {
            r.opacity = theme->iconOpacity();
            opacitySet = true;
        }
    }
    return r;
}

QVariantList ThemeColors::levels() const
{
    QVariantList result;
    // QML indexes this list by level number, so the order must match the enum's values.
    for (SurfaceLevel l : {SurfaceLevel::page, SurfaceLevel::card, SurfaceLevel::block, SurfaceLevel::inset})
        result << QVariant::fromValue(level(l));
    return result;
}

QColor ThemeColors::chrome() const { return QColor::fromRgba(chromeSurface(_scheme)); }

QColor ThemeColors::glassFill() const { return QColor::fromRgba(glassFillOf(_scheme)); }

// The surfaces are computed again on each read, so this colour cannot fall behind the scheme.
QColor ThemeColors::divider() const { return QColor::fromRgba(AppSurfaces::of(_scheme).divider); }

QColor ThemeColors::highlight() const { return QColor::fromRgba(AppSurfaces::of(_scheme).highlight); }

QColor ThemeColors::hover() const { return QColor::fromRgba(AppSurfaces::of(_scheme).hover); }
