#pragma once
// What keeps a floating bar legible and keyboard focus visible under it.
// FloatingHeaderScrim paints the scrim behind the bar: solid where the bar
// stands, easing to nothing over `fadeExtent` below it (ScaffoldGeometry::
// scrimOf). FocusClearOfBar watches the focus: when the user moves it with
// the keyboard onto a control that lies under the bar, the vertical list
// around the control scrolls just enough to bring it out (after the next
// frame, when the control and the list still exist); a click never scrolls.
//
//   FloatingHeaderScrim { color: ThemeScope.colors.page; fadeExtent: 16 }
//   FocusClearOfBar { barHeight: 72; ListView { ... } }

#include <QColor>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class FloatingHeaderScrim : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
    Q_PROPERTY(double scrimOpacity READ scrimOpacity WRITE setScrimOpacity NOTIFY changed)
    Q_PROPERTY(double solidFraction READ solidFraction WRITE setSolidFraction NOTIFY changed)
    Q_PROPERTY(double fadeExtent READ fadeExtent WRITE setFadeExtent NOTIFY changed)
    // The radius of the top corners of the surface it lies on (a sheet's).
    Q_PROPERTY(double cornerRadius READ cornerRadius WRITE setCornerRadius NOTIFY changed)
    // Painted stops (0 when nothing is painted).
    Q_PROPERTY(int stopCount READ stopCount NOTIFY changed)
public:
    explicit FloatingHeaderScrim(QQuickItem *parent = nullptr);
    QColor color() const { return _color; }
    void setColor(const QColor &color);
    double scrimOpacity() const { return _opacity; }
    void setScrimOpacity(double opacity);
    double solidFraction() const { return _solidFraction; }
    void setSolidFraction(double fraction);
    double fadeExtent() const { return _fadeExtent; }
    void setFadeExtent(double extent);
    double cornerRadius() const { return _cornerRadius; }
    void setCornerRadius(double radius);
    int stopCount() const;

Q_SIGNALS:
    void changed();

protected:
    QSGNode *updatePaintNode(QSGNode *node, UpdatePaintNodeData *) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    QColor _color = Qt::white;
    double _opacity = 1, _solidFraction = 1, _fadeExtent = 16, _cornerRadius = 0;
};

class FocusClearOfBar : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double barHeight READ barHeight WRITE setBarHeight NOTIFY barHeightChanged)
public:
    explicit FocusClearOfBar(QQuickItem *parent = nullptr);
    ~FocusClearOfBar() override;
    double barHeight() const { return _barHeight; }
    void setBarHeight(double height);
    // How many reveals moved a list (for tests and logs).
    int reveals() const { return _reveals; }

Q_SIGNALS:
    void barHeightChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData &data) override;

private:
    void focusChanged(QObject *focus);
    void reveal(QPointer<QQuickItem> focused);
    double _barHeight = 0;
    int _reveals = 0;
    QMetaObject::Connection _focusConnection;
};
