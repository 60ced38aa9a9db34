#pragma once
// The themes that style the kit's buttons below them:
//  - TonalButtonTheme: filled and icon buttons for one of three settings
//    (on a shared pane, plain, or on glass) and a tonal size; it publishes
//    its glass mode (`useGlass` and not `onSharedPane`) as GlassButtons.
//  - CommonMinIconButtonTheme: compact icon buttons; its values win over
//    the enclosing theme's, whose other values stay.
//
//   TonalButtonTheme { useGlass: true; size: TonalButtonTheme.Bar
//       KitButton { kind: KitButton.Icon; GlyphIcon { glyph: "close" } } }

#include "ui/controls/button_style.h"
#include "ui/glass/liquid_glass_fade.h"

#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class TonalButtonTheme : public GlassButtons {
    Q_OBJECT
    QML_ELEMENT
    // `onSharedPane` (QML reads a name starting with "on" as a signal handler).
    Q_PROPERTY(bool sharedPane READ onSharedPane WRITE setOnSharedPane NOTIFY changed)
    Q_PROPERTY(bool useGlass READ useGlass WRITE setUseGlass NOTIFY changed)
    Q_PROPERTY(Size size READ size WRITE setSize NOTIFY changed)
public:
    enum Size { Bar, Section, Compact };
    Q_ENUM(Size)

    explicit TonalButtonTheme(QQuickItem *parent = nullptr) : GlassButtons(parent) {}

    bool onSharedPane() const { return _onSharedPane; }
    void setOnSharedPane(bool on);
    bool useGlass() const { return _useGlass; }
    void setUseGlass(bool use);
    Size size() const { return _size; }
    void setSize(Size size);
    TonalButtonSize tonalSize() const { return TonalButtonSize(_size); }
    ButtonSetting setting() const { return buttonSettingOf(_onSharedPane, _useGlass); }

    // The glass mode of the nearest theme (false without one).
    static bool glassOf(const QQuickItem *item) { return GlassButtons::glassOf(item); }

Q_SIGNALS:
    void changed();

private:
    void publish() { setGlass(_useGlass && !_onSharedPane); }
    bool _onSharedPane = false;
    bool _useGlass = false;
    Size _size = Section;
};

class CommonMinIconButtonTheme : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit CommonMinIconButtonTheme(QQuickItem *parent = nullptr) : QQuickItem(parent) {}
};

// The style a button of `kind` gets at `item` from the themes above it,
// merged over the toolkit's defaults.
ButtonStyle themedButtonStyle(const QQuickItem *item, ButtonKind kind, const ButtonContext &context);
