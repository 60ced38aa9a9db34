#pragma once
// LiquidGlassFade fades a subtree that holds glass without breaking it: the
// panes inside keep their host's capture (the fade is no offscreen layer),
// so their glass blends over the whole backdrop and fades with the rest of
// the subtree.
//
//   LiquidGlassFade { value: menu.openness
//       LiquidGlass { preset: "menu"; anchors.fill: parent } }
//
// `value` (any animated number) becomes the alpha round(clamp(v, 0, 1) x
// 255); at alpha 0 nothing is painted, the subtree takes no input and
// leaves accessibility (the fade item is then not visible).
//
// GlassButtons tells the tonal buttons below it that they are drawn as
// glass; GlassButtonStyle makes any button's background a glass pane.

#include "ui/glass/liquid_glass_style.h"

#include <QFlags>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <functional>

class LiquidGlass;

class LiquidGlassFade : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double value READ value WRITE setValue NOTIFY valueChanged)
    Q_PROPERTY(int alpha READ alpha NOTIFY valueChanged)
public:
    explicit LiquidGlassFade(QQuickItem *parent = nullptr);
    double value() const { return _value; }
    void setValue(double value);
    int alpha() const { return _alpha; }

    // round(clamp(value, 0, 1) x 255); NaN counts as 0.
    static int alphaOf(double value);

Q_SIGNALS:
    void valueChanged();

private:
    double _value = 1;
    int _alpha = 255;
};

class GlassButtons : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool glass READ glass WRITE setGlass NOTIFY glassChanged)
public:
    explicit GlassButtons(QQuickItem *parent = nullptr) : QQuickItem(parent) {}
    bool glass() const { return _glass; }
    void setGlass(bool glass);
    // The nearest GlassButtons' flag; false without one.
    static bool glassOf(const QQuickItem *item);

Q_SIGNALS:
    void glassChanged();

private:
    bool _glass = false;
};

// The states a button is in, as the glass background sees them.
enum class ButtonState { hovered = 1, focused = 2, pressed = 4, selected = 8, disabled = 16 };
Q_DECLARE_FLAGS(ButtonStates, ButtonState)
Q_DECLARE_OPERATORS_FOR_FLAGS(ButtonStates)

// A button style whose background is a glass pane: transparent background
// colour in every state, and a LiquidGlass background with the style for
// the states, no shadows, pressed while the button is.
struct GlassButtonStyle {
    std::function<LiquidGlassStyle(ButtonStates)> styleFor;

    static QColor backgroundColor(ButtonStates) { return Qt::transparent; }
    // Sets `background` up for `states`.
    void applyTo(LiquidGlass &background, ButtonStates states) const;
};
