#pragma once
// The hairline between two rows of a card section. Each row draws the line
// along its own bottom edge, from where its title starts (the
// ListRowSeparatorStart around the title) to 14 short of its trailing edge,
// on top of its card, and hides it while the row itself or the row below is
// highlighted: pressed, focused after keyboard navigation, or in the error
// colouring. The line is a whole number of device pixels thick and sits on a
// device pixel boundary; PixelRealignment repaints a row whose bottom edge
// has come to rest at another fraction of a device pixel than when its line
// was drawn (after a fractional scroll), one frame after it stopped.
//
//   ListRowSeparator { separated: true; interactionStates: card.button
//       CommonCard { z: -1; ... ListRowSeparatorStart { Text { ... } } } }

#include <QColor>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <set>

class ListRowSeparatorStart;

namespace SeparatorGeometry {
// max(1, round(0.75 * ratio)) / ratio logical pixels (halves away from zero).
double thickness(double devicePixelRatio);
// The fraction of a device pixel by which a bottom edge at logical `y` lies
// below a pixel boundary (tolerance 0.001); none when not finite.
std::optional<double> pixelOverhang(double y, double devicePixelRatio);
// The line's rectangle in a row of `size`: from `start` to `end` across,
// ending `overhang` device pixels above the bottom edge.
QRectF lineRect(QSizeF size, double start, double end, double overhang, double devicePixelRatio);
} // namespace SeparatorGeometry

class ListRowSeparator : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool separated READ separated WRITE setSeparated NOTIFY separatedChanged)
    Q_PROPERTY(bool emphasized READ emphasized WRITE setEmphasized NOTIFY emphasizedChanged)
    // The row's card button: its pressed and focused states.
    Q_PROPERTY(QQuickItem *interactionStates READ states WRITE setStates NOTIFY statesChanged)
    Q_PROPERTY(double endIndent READ endIndent WRITE setEndIndent NOTIFY separatedChanged)
    // Right-to-left text: the line runs from the end indent to the title's end.
    Q_PROPERTY(bool rightToLeft READ rightToLeft WRITE setRightToLeft NOTIFY separatedChanged)
    // Unset: the theme's divider colour.
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(bool highlighted READ highlighted NOTIFY highlightedChanged)
    // The row is the dragged copy in a reorderable list (a
    // ProxyDecoratorProvider stands above it), lifted by `liftProgress` (0..1).
    Q_PROPERTY(bool dragged READ dragged NOTIFY draggedChanged)
    Q_PROPERTY(double liftProgress READ liftProgress NOTIFY draggedChanged)
    // Whether the last paint drew the line (for tests and benchmarks).
    Q_PROPERTY(bool lineShown READ lineShown)
    Q_PROPERTY(int paintCount READ paintCount)
public:
    explicit ListRowSeparator(QQuickItem *parent = nullptr);
    ~ListRowSeparator() override;

    bool separated() const { return _separated; }
    void setSeparated(bool separated);
    bool emphasized() const { return _emphasized; }
    void setEmphasized(bool emphasized);
    QQuickItem *states() const { return _states; }
    void setStates(QQuickItem *states);
    double endIndent() const { return _endIndent; }
    void setEndIndent(double indent);
    bool rightToLeft() const { return _rightToLeft; }
    void setRightToLeft(bool rtl);
    QColor color() const { return _color; }
    void setColor(const QColor &color);
    bool highlighted() const { return _highlighted; }
    bool dragged() const;
    double liftProgress() const;
    bool lineShown() const { return _lineShown; }
    int paintCount() const { return _paintCount; }
    std::optional<double> lastPaintedOverhang() const { return _lastPainted; }
    // The line's rectangle as last painted (empty when none).
    QRectF lineRect() const { return _lineRect; }

    // A row may hold more than one marker (a tile's own around its texts,
    // and one around content that stands in for the title): the line starts
    // at the laid-out one that comes first in reading order.
    void linkStart(ListRowSeparatorStart *start);
    void unlinkStart(ListRowSeparatorStart *start);
    ListRowSeparatorStart *start() const;

    double devicePixelRatio() const;
    std::optional<double> pixelOverhang() const;
    // The separator of the next row (after) or of the previous row, or null.
    ListRowSeparator *neighbour(bool after) const;
    // One realignment step after a frame; true when another frame should follow.
    bool realign();

Q_SIGNALS:
    void separatedChanged();
    void emphasizedChanged();
    void statesChanged();
    void colorChanged();
    void highlightedChanged();
    void draggedChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;
    void itemChange(ItemChange change, const ItemChangeData &data) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    bool resolveHighlighted() const;
    void updateHighlighted();
    void repaint() { update(); }
    QColor effectiveColor() const;
    void attach();
    void detach();

    bool _separated = true;
    bool _emphasized = false;
    QPointer<QQuickItem> _states;
    QMetaObject::Connection _statesConnection, _focusConnection;
    double _endIndent = 14;
    bool _rightToLeft = false;
    QColor _color;
    QList<QPointer<ListRowSeparatorStart>> _starts;
    bool _highlighted = false;
    bool _attached = false;
    std::optional<double> _lastPainted;
    std::optional<double> _pending;
    bool _repaintRequested = false;
    bool _lineShown = false;
    int _paintCount = 0;
    QRectF _lineRect;
    QPointer<QQuickWindow> _window;
    class ScopeTracker *_lift = nullptr;
    class ScopeTracker *_theme = nullptr;
};

// Marks where the line starts: placed around the row's title.
class ListRowSeparatorStart : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit ListRowSeparatorStart(QQuickItem *parent = nullptr);
    ~ListRowSeparatorStart() override;
    ListRowSeparator *separator() const { return _separator; }

protected:
    void itemChange(ItemChange change, const ItemChangeData &data) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    void relink();
    QPointer<ListRowSeparator> _separator;
};

// The process-wide watcher of attached separators: after every frame of a
// window it checks its rows, unless more frames are on their way.
class PixelRealignment : public QObject {
    Q_OBJECT
public:
    static PixelRealignment &instance();
    void watch(ListRowSeparator *row);
    void unwatch(ListRowSeparator *row);
    bool watching(const ListRowSeparator *row) const { return _rows.count(const_cast<ListRowSeparator *>(row)) > 0; }
    // The check that runs after each frame (public for tests).
    void check(QQuickWindow *window);
    // Frames are known to follow (the kit's animations run): the check waits.
    static bool framesPending();

private:
    PixelRealignment() = default;
    void follow(QQuickWindow *window);
    std::set<ListRowSeparator *> _rows;
    QList<QPointer<QQuickWindow>> _windows;
};
