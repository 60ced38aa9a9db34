#pragma once
// The press state of a group of tonal buttons on one glass pane: the one
// pointer that presses the group, tracked without taking any event from
// the buttons. A primary-button press while no pointer is tracked records
// that pointer; its release or cancel clears it; other pointers are
// ignored, so a second finger neither takes over nor ends the press.
//
//   GroupPressTracker { id: tracker; anchors.fill: parent
//       LiquidGlass { pressed: tracker.pressed; ... } }

#include "ui/inherited_scope.h"

#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The tracking rule alone.
class PointerTracking {
public:
    // Returns whether the tracked pointer changed.
    bool down(int pointId, bool primaryButton);
    bool up(int pointId);
    bool cancel(int pointId) { return up(pointId); }
    std::optional<int> tracked() const { return _tracked; }

private:
    std::optional<int> _tracked;
};

class GroupPressTracker : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool pressed READ pressed NOTIFY pressedChanged)
    Q_PROPERTY(int trackedPointer READ trackedPointer NOTIFY pressedChanged)
    // The glass mode of the tonal button theme above (TonalButtonTheme::glassOf).
    Q_PROPERTY(bool glass READ glass NOTIFY glassChanged)
public:
    explicit GroupPressTracker(QQuickItem *parent = nullptr);

    bool pressed() const { return _tracking.tracked().has_value(); }
    int trackedPointer() const { return _tracking.tracked().value_or(-1); }
    bool glass() const { return _glass; }

    // Feeds one pointer event (as the filter sees it); public for tests.
    void observe(QEvent *event);

Q_SIGNALS:
    void pressedChanged();
    void glassChanged();

protected:
    bool childMouseEventFilter(QQuickItem *item, QEvent *event) override;

private:
    PointerTracking _tracking;
    bool _glass = false;
};
