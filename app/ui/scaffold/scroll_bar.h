#pragma once
// The kit's scroll bar for a vertical Flickable (CommonScrollBar.qml draws
// the thumb). ScrollBarTrack lies over the list's end edge and keeps clear
// of a floating bar above the list; it shows the thumb while the list
// scrolls (fading out 1200 ms after), thickens and darkens it while hovered
// or dragged, hides it while the snap sheet around the list is not fully
// open (never during a drag), and on a touch platform scrubs finely when the
// finger slides away across the bar. While its thumb is dragged it marks the
// sheet's scroll controller as scrubbing.
//
//   CommonScrollBar { flickable: list }

#include "ui/motion/animation_controller.h"
#include "ui/sheets/sheets.h"

#include <QColor>
#include <QMarginsF>
#include <QPointer>
#include <QQuickItem>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <optional>

class ScrollBarTrack : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *flickable READ flickable WRITE setFlickable NOTIFY flickableChanged)
    // The platform whose rules apply ("windows", "linux", "android", ...).
    Q_PROPERTY(QString platform READ platform WRITE setPlatform NOTIFY platformChanged)
    Q_PROPERTY(SheetScrollController *sheetController READ sheetController WRITE setSheetController NOTIFY sheetChanged)
    // What the track keeps clear of at the top: the floating bar over the
    // list (below the list's own top), plus the top inset.
    Q_PROPERTY(double clearance READ clearance NOTIFY clearanceChanged)
    Q_PROPERTY(double bottomInset READ bottomInset NOTIFY clearanceChanged)
    Q_PROPERTY(double thumbY READ thumbY NOTIFY thumbChanged)
    Q_PROPERTY(double thumbLength READ thumbLength NOTIFY thumbChanged)
    Q_PROPERTY(bool scrollable READ scrollable NOTIFY thumbChanged)
    // A bar for this list at all: vertical lists on desktop platforms, and
    // on touch platforms the lists of a compact sheet's page.
    Q_PROPERTY(bool shown READ shown NOTIFY thumbChanged)
    // Shown on every platform (the show-bar behaviour of floating headers).
    Q_PROPERTY(bool always READ always WRITE setAlways NOTIFY thumbChanged)
    // The thumb shows: while scrolling, hovered or dragged.
    Q_PROPERTY(bool active READ active NOTIFY activeChanged)
    Q_PROPERTY(bool emphasized READ emphasized NOTIFY emphasizedChanged)
    Q_PROPERTY(bool dragging READ dragging NOTIFY emphasizedChanged)
    Q_PROPERTY(bool sheetHidden READ sheetHidden NOTIFY sheetHiddenChanged)
    Q_PROPERTY(double scrubRate READ scrubRate NOTIFY scrubRateChanged)
    // 0 at rest, 1 hovered or dragged (120 ms, eased out).
    Q_PROPERTY(double emphasis READ emphasis NOTIFY lookChanged)
    // 1 shown, 0 hidden by its sheet (fades over 250 ms).
    Q_PROPERTY(double presence READ presence NOTIFY lookChanged)
public:
    static constexpr double minThumbLength = 48;
    static constexpr int fadeDelayMs = 1200;

    explicit ScrollBarTrack(QQuickItem *parent = nullptr);
    ~ScrollBarTrack() override;

    QQuickItem *flickable() const { return _flickable; }
    void setFlickable(QQuickItem *flickable);
    QString platform() const { return _platform; }
    void setPlatform(const QString &platform);
    SheetScrollController *sheetController() const;
    void setSheetController(SheetScrollController *controller);
    double clearance() const { return _clearance; }
    double bottomInset() const { return _insets.bottom(); }
    double thumbY() const { return _thumbY; }
    double thumbLength() const { return _thumbLength; }
    bool scrollable() const { return _scrollable; }
    bool shown() const;
    bool always() const { return _always; }
    void setAlways(bool always);
    bool active() const { return _active; }
    bool emphasized() const { return _hovered || _dragging; }
    bool dragging() const { return _dragging; }
    bool sheetHidden() const { return _sheetHidden; }
    double scrubRate() const { return _scrubRate; }
    double emphasis() const;
    double presence() const;
    bool touchPlatform() const;

    // Insets the track keeps clear of, on top of the floating bar's clearance.
    QMarginsF insets() const { return _insets; }
    void setInsets(const QMarginsF &insets);
    // The bar that scrolls `flickable`, if it has one.
    static ScrollBarTrack *forFlickable(const QQuickItem *flickable);

    // The thumb's colour and thickness at emphasis `e` and presence `p`.
    Q_INVOKABLE QColor thumbColor(const QColor &onSurface, bool dark, double e, double p) const;
    Q_INVOKABLE double thumbThickness(double e) const;

Q_SIGNALS:
    void flickableChanged();
    void platformChanged();
    void sheetChanged();
    void clearanceChanged();
    void thumbChanged();
    void activeChanged();
    void emphasizedChanged();
    void sheetHiddenChanged();
    void scrubRateChanged();
    void lookChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData &data) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void hoverEnterEvent(QHoverEvent *event) override;
    void hoverLeaveEvent(QHoverEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseUngrabEvent() override;

private Q_SLOTS:
    void flickableMoved() { relayout(); }

private:
    void relayout();
    void scrolled();
    void setActive(bool active);
    void setHovered(bool hovered);
    void setDragging(bool dragging);
    void watchSheet();
    void syncSheet();
    bool sheetHides() const;
    void endScrub();
    void syncEmphasis();
    void endDrag();
    void refreshClearance();
    // The list's content position for a thumb top at `y`.
    double contentYFor(double y) const;

    QPointer<QQuickItem> _flickable;
    QList<QMetaObject::Connection> _flickableConnections;
    QString _platform;
    QPointer<SheetScrollController> _sheetController;
    QPointer<QObject> _watched; // the object whose `open` the bar follows
    QMetaObject::Connection _watchConnection;
    QList<QMetaObject::Connection> _scopeConnections;
    class ScopeTracker *_barTracker = nullptr;
    double _clearance = 0;
    double _thumbY = 0, _thumbLength = 0;
    bool _scrollable = false;
    bool _always = false;
    bool _active = false;
    bool _hovered = false;
    bool _dragging = false;
    bool _sheetHidden = false;
    QTimer _fade;
    AnimationController *_emphasis, *_presence;
    // The thumb drag.
    std::optional<QPointF> _start, _lastRaw, _lastEffective;
    double _grabOffset = 0;
    double _scrubRate = 1;
    QPointer<SheetScrollController> _scrubbed;
    QMarginsF _insets;
};
