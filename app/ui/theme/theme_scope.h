#pragma once
// Theme access for the kit. ThemeScope (placed by the application root)
// derives the colour scheme from its seed, brightness, style and pure-black
// settings and publishes it, with the text scale and the reduced-motion
// flag, to every item below it. Other scopes of the kit:
//  - SurfaceScope: the surface level of a subtree (`SurfaceScope.level`).
//  - IconTheme: ambient colour, size, fill and opacity of glyph icons.
//
// C++ items read:  ThemeScope::schemeOf(item), SurfaceScope::levelOf(item)
// QML reads:       ThemeScope.colors.primary, ThemeScope.colors.card, ...
// (attached objects follow the item through re-parenting and notify only
// on change).

#include "color/color_scheme.h"
#include "ui/inherited_scope.h"
#include "ui/theme/surface_level.h"
#include "ui/text/text_style.h"

#include <QFont>

#include <optional>

#include <QColor>
#include <QQuickItem>
#include <QtQml/qqml.h>

#define VELNOR_THEME_COLOR(name) \
    Q_PROPERTY(QColor name READ name NOTIFY changed) \
    QColor name() const { return QColor::fromRgba(_scheme.get(ColorRole::name)); }

// The colours of one scheme as QML properties (role names, surface levels
// and the app's extra colours). One `changed` signal for all.
class ThemeColors : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Read from ThemeScope.colors.")
    Q_PROPERTY(bool dark READ dark NOTIFY changed)
    Q_PROPERTY(QColor page READ page NOTIFY changed)
    Q_PROPERTY(QColor card READ card NOTIFY changed)
    Q_PROPERTY(QColor block READ block NOTIFY changed)
    Q_PROPERTY(QColor inset READ inset NOTIFY changed)
    // The colours of the four surface levels, by level: QML picks one as
    // `colors.levels[level]`, a read its binding follows when the scheme
    // changes (a method call would not be followed).
    Q_PROPERTY(QVariantList levels READ levels NOTIFY changed)
    Q_PROPERTY(QColor warning READ warning NOTIFY changed)
    Q_PROPERTY(QColor success READ success NOTIFY changed)
    Q_PROPERTY(QColor destructive READ destructive NOTIFY changed)
    Q_PROPERTY(QColor alertScrim READ alertScrim NOTIFY changed)
    Q_PROPERTY(QColor modalScrim READ modalScrim NOTIFY changed)
    Q_PROPERTY(QColor chrome READ chrome NOTIFY changed)
    Q_PROPERTY(QColor glassFill READ glassFill NOTIFY changed)
    Q_PROPERTY(QColor divider READ divider NOTIFY changed)
    Q_PROPERTY(QColor highlight READ highlight NOTIFY changed)
    Q_PROPERTY(QColor hover READ hover NOTIFY changed)
public:
    explicit ThemeColors(QObject *parent = nullptr) : QObject(parent) {}
    const ColorScheme &scheme() const { return _scheme; }
    void setScheme(const ColorScheme &scheme);

    bool dark() const { return _scheme.isDark(); }
    QColor page() const { return level(SurfaceLevel::page); }
    QColor card() const { return level(SurfaceLevel::card); }
    QColor block() const { return level(SurfaceLevel::block); }
    QColor inset() const { return level(SurfaceLevel::inset); }
    QColor warning() const { return QColor::fromRgba(ColorSchemeExtension::warning(_scheme)); }
    QColor success() const { return QColor::fromRgba(ColorSchemeExtension::success(_scheme)); }
    QColor destructive() const { return QColor::fromRgba(ColorSchemeExtension::destructive(_scheme)); }
    QColor alertScrim() const { return QColor::fromRgba(ColorSchemeExtension::alertScrim(_scheme)); }
    QColor modalScrim() const { return QColor::fromRgba(ColorSchemeExtension::modalScrim(_scheme)); }
    // The window header's surface.
    QColor chrome() const;
    // The flat fill that stands in for glass (glassFillOf).
    QColor glassFill() const;
    // The divider colour of the theme's surfaces (AppSurfaces::divider).
    QColor divider() const;
    // The theme's ink colours (AppSurfaces::highlight and hover).
    QColor highlight() const;
    QColor hover() const;
    QVariantList levels() const;
    QColor level(SurfaceLevel level) const { return QColor::fromRgba(SurfaceLevels::colorOf(level, _scheme)); }

    VELNOR_THEME_COLOR(primary)
    VELNOR_THEME_COLOR(onPrimary)
    VELNOR_THEME_COLOR(primaryContainer)
    VELNOR_THEME_COLOR(onPrimaryContainer)
    VELNOR_THEME_COLOR(secondary)
    VELNOR_THEME_COLOR(onSecondary)
    VELNOR_THEME_COLOR(secondaryContainer)
    VELNOR_THEME_COLOR(onSecondaryContainer)
    VELNOR_THEME_COLOR(tertiary)
    VELNOR_THEME_COLOR(onTertiary)
    VELNOR_THEME_COLOR(tertiaryContainer)
    VELNOR_THEME_COLOR(onTertiaryContainer)
    VELNOR_THEME_COLOR(error)
    VELNOR_THEME_COLOR(onError)
    VELNOR_THEME_COLOR(errorContainer)
    VELNOR_THEME_COLOR(onErrorContainer)
    VELNOR_THEME_COLOR(surface)
    VELNOR_THEME_COLOR(onSurface)
    VELNOR_THEME_COLOR(surfaceDim)
    VELNOR_THEME_COLOR(surfaceBright)
    VELNOR_THEME_COLOR(surfaceContainerLowest)
    VELNOR_THEME_COLOR(surfaceContainerLow)
    VELNOR_THEME_COLOR(surfaceContainer)
    VELNOR_THEME_COLOR(surfaceContainerHigh)
    VELNOR_THEME_COLOR(surfaceContainerHighest)
    VELNOR_THEME_COLOR(onSurfaceVariant)
    VELNOR_THEME_COLOR(outline)
    VELNOR_THEME_COLOR(outlineVariant)
    VELNOR_THEME_COLOR(shadow)
    VELNOR_THEME_COLOR(scrim)
    VELNOR_THEME_COLOR(inverseSurface)
    VELNOR_THEME_COLOR(onInverseSurface)
    VELNOR_THEME_COLOR(inversePrimary)
    VELNOR_THEME_COLOR(surfaceTint)

Q_SIGNALS:
    void changed();

private:
    ColorScheme _scheme;
};

class ThemeScopeAttached;

class ThemeScope : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor seedColor READ seedColor WRITE setSeedColor NOTIFY settingsChanged)
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY settingsChanged)
    Q_PROPERTY(int colorStyle READ colorStyleIndex WRITE setColorStyleIndex NOTIFY settingsChanged)
    Q_PROPERTY(bool pureBlack READ pureBlack WRITE setPureBlack NOTIFY settingsChanged)
    Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY reduceMotionChanged)
    Q_PROPERTY(double textScale READ textScale WRITE setTextScale NOTIFY textScaleChanged)
    Q_PROPERTY(double dialogRadius READ dialogRadius WRITE setDialogRadius NOTIFY settingsChanged)
    Q_PROPERTY(QString platform READ platform WRITE setPlatform NOTIFY settingsChanged)
    Q_PROPERTY(ThemeColors *colors READ colors CONSTANT)
    QML_ATTACHED(ThemeScopeAttached)
public:
    explicit ThemeScope(QQuickItem *parent = nullptr);

    QColor seedColor() const { return _seed; }
    void setSeedColor(const QColor &seed);
    bool dark() const { return _dark; }
    void setDark(bool dark);
    ColorStyle colorStyle() const { return _style; }
    int colorStyleIndex() const { return static_cast<int>(_style); }
    void setColorStyle(ColorStyle style);
    void setColorStyleIndex(int style) { setColorStyle(ColorStyle(std::clamp(style, 0, 3))); }
    bool pureBlack() const { return _pureBlack; }
    void setPureBlack(bool pureBlack);
    bool reduceMotion() const { return _reduceMotion; }
    void setReduceMotion(bool reduce);
    double textScale() const { return _textScale; }
    void setTextScale(double scale);
    // The corner radius of the theme's dialog shape (the kit's 34); a
    // negative value: the theme has no dialog shape.
    double dialogRadius() const { return _dialogRadius; }
    void setDialogRadius(double radius);
    // The platform the theme is made for, in Qt's names ("windows", "macos",
    // "ios", ...): the app's themes are made for Windows, whatever system
    // the program runs on.
    QString platform() const { return _platform; }
    void setPlatform(const QString &platform);
    static QString defaultPlatform() { return QStringLiteral("windows"); }

    // The scheme is derived on first read (or when the QML component is
    // complete), so settings given at creation derive it once.
    ThemeColors *colors() const
    {
        publish();
        return _colors;
    }
    const ColorScheme &scheme() const { return colors()->scheme(); }
    // The scheme raised layers (ElevatedSurfaceTheme) below this theme
    // switch to: the theme's elevated colour scheme, none in a light theme.
    const std::optional<ColorScheme> &elevatedColorScheme() const
    {
        publish();
        return _elevated;
    }

    // The scheme in effect at `item` (a light default outside any scope).
    static const ColorScheme &schemeOf(const QQuickItem *item);
    static ThemeScope *of(const QQuickItem *item) { return nearestScope<ThemeScope>(item); }
    // `duration` or zero when motion is reduced.
    static int motionDuration(const QQuickItem *item, int duration);
    static const ColorScheme &defaultScheme();

    static ThemeScopeAttached *qmlAttachedProperties(QObject *object);

    // Text slots for QML: the slot's font (family from the theme's text
    // theme, scaled by textScale) and its line height in pixels.
    const TextTheme &textTheme() const { return _textTheme; }
    void setTextTheme(const TextTheme &theme);
    Q_INVOKABLE QFont slotFont(int slot, bool emphasized = false) const;
    Q_INVOKABLE double slotLineHeight(int slot) const;
    Q_INVOKABLE QString slotName(int slot) const;
    Q_INVOKABLE int slotCount() const { return AppTextStyle::count_; }

Q_SIGNALS:
    void settingsChanged();
    void textThemeChanged();
    // Emitted before a new scheme is published (the old one still shows).
    void schemeAboutToChange();
    void schemeChanged();
    // The elevated colour scheme changed (after schemeChanged when both did).
    void elevatedSchemeChanged();
    void reduceMotionChanged();
    void textScaleChanged();

protected:
    // The scheme this scope publishes, from its settings; raised layers
    // (ElevatedSurfaceTheme) derive theirs differently.
    virtual ColorScheme deriveScheme() const;
    // The elevated scheme this scope carries; from its settings: in dark,
    // the elevated form of the seeded dark scheme (with pure black on, that
    // scheme without pure black), in light none.
    virtual std::optional<ColorScheme> deriveElevatedScheme() const;
    // Derives the scheme again once it has been published; before that the
    // first read derives it.
    void rebuild();
    void componentComplete() override;

private:
    void publish() const;

    mutable bool _published = false;
    QColor _seed = QColor(0x21, 0x96, 0xF3);
    bool _dark = false;
    ColorStyle _style = ColorStyle::vivid;
    bool _pureBlack = false;
    bool _reduceMotion = false;
    double _textScale = 1.0;
    double _dialogRadius;
    QString _platform = defaultPlatform();
    TextTheme _textTheme;
    ThemeColors *_colors;
    mutable std::optional<ColorScheme> _elevated;
};

class ThemeScopeAttached;

// The text slots of the theme at an item, for QML:
// `font: ThemeScope.fonts.font(6, true)` (slot numbers as AppTextStyle::Slot).
class ThemeFonts : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Read from ThemeScope.fonts.")
public:
    explicit ThemeFonts(ThemeScopeAttached *owner);
    Q_INVOKABLE QFont font(int slot, bool emphasized = false) const;
    // The slot's font at another weight (100..900).
    Q_INVOKABLE QFont weighted(int slot, int weight) const;
    Q_INVOKABLE double lineHeight(int slot) const;

private:
    ThemeScopeAttached *_owner;
};

class ThemeScopeAttached : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Attached to items as ThemeScope.")
    Q_PROPERTY(ThemeColors *colors READ colors NOTIFY colorsChanged)
    // Notifies when the text theme or the text scale changes.
    Q_PROPERTY(ThemeFonts *fonts READ fonts NOTIFY fontsChanged)
    Q_PROPERTY(bool reduceMotion READ reduceMotion NOTIFY reduceMotionChanged)
    Q_PROPERTY(double textScale READ textScale NOTIFY textScaleChanged)
public:
    explicit ThemeScopeAttached(QObject *object);
    ThemeColors *colors() const;
    bool reduceMotion() const { return scope() && scope()->reduceMotion(); }
    double textScale() const { return scope() ? scope()->textScale() : 1.0; }
    ThemeFonts *fonts() const { return _fonts; }
    // Null also while the scope is being destroyed (bindings below it may
    // still run then).
    ThemeScope *scope() const { return dynamic_cast<ThemeScope *>(_scope.data()); }

Q_SIGNALS:
    void colorsChanged();
    void fontsChanged();
    void reduceMotionChanged();
    void textScaleChanged();

private:
    void rebind();
    ScopeTracker *_tracker = nullptr;
    QPointer<QObject> _scope;
    ThemeFonts *_fonts;
    ThemeColors *_seenColors = nullptr;
    bool _seenMotion = false;
    double _seenScale = 1.0;
    QList<QMetaObject::Connection> _connections;
};

class SurfaceScopeAttached;

class SurfaceScope : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int level READ levelIndex WRITE setLevelIndex NOTIFY levelChanged)
    QML_ATTACHED(SurfaceScopeAttached)
public:
    explicit SurfaceScope(QQuickItem *parent = nullptr) : QQuickItem(parent) {}
    SurfaceLevel level() const { return _level; }
    int levelIndex() const { return static_cast<int>(_level); }
    void setLevel(SurfaceLevel level);
    void setLevelIndex(int level) { setLevel(SurfaceLevel(std::clamp(level, 0, 3))); }

    // Level of the nearest scope, page without one; raised: one step deeper.
    static SurfaceLevel levelOf(const QQuickItem *item);
    static SurfaceLevel raisedLevelOf(const QQuickItem *item) { return SurfaceLevels::raised(levelOf(item)); }
    static SurfaceScopeAttached *qmlAttachedProperties(QObject *object);

Q_SIGNALS:
    void levelChanged();

private:
    SurfaceLevel _level = SurfaceLevel::page;
};

class SurfaceScopeAttached : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Attached to items as SurfaceScope.")
    Q_PROPERTY(int level READ level NOTIFY levelChanged)
    Q_PROPERTY(int raisedLevel READ raisedLevel NOTIFY levelChanged)
public:
    explicit SurfaceScopeAttached(QObject *object);
    int level() const { return static_cast<int>(_scope ? _scope->level() : SurfaceLevel::page); }
    int raisedLevel() const { return static_cast<int>(SurfaceLevels::raised(SurfaceLevel(level()))); }

Q_SIGNALS:
    void levelChanged();

private:
    void rebind();
    ScopeTracker *_tracker = nullptr;
    QPointer<SurfaceScope> _scope;
    QMetaObject::Connection _connection;
    int _last = 0;
};

// Ambient values for glyph icons below it; unset values (invalid colour,
// size or fill below 0) fall through to the next IconTheme or the default.
class IconTheme : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
    Q_PROPERTY(double size READ size WRITE setSize NOTIFY changed)
    Q_PROPERTY(double fill READ fill WRITE setFill NOTIFY changed)
    Q_PROPERTY(double iconOpacity READ iconOpacity WRITE setIconOpacity NOTIFY changed)
public:
    explicit IconTheme(QQuickItem *parent = nullptr) : QQuickItem(parent) {}
    QColor color() const { return _color; }
    void setColor(const QColor &color);
    double size() const { return _size; }
    void setSize(double size);
    double fill() const { return _fill; }
    void setFill(double fill);
    double iconOpacity() const { return _opacity; }
    void setIconOpacity(double opacity);

    struct Resolved {
        QColor color;   // invalid: none
        double size = -1;
        double fill = -1;
        double opacity = 1;
    };
    static Resolved resolve(const QQuickItem *item);

Q_SIGNALS:
    void changed();

private:
    QColor _color;
    double _size = -1;
    double _fill = -1;
    double _opacity = 1;
};
