#pragma once
// The app-wide scroll behaviour: every vertical list (a Flickable, ListView
// or GridView) below a BaseScrollBehavior gets the kit's scroll bar
// (CommonScrollBar) without its screen placing one. The application root
// places one around the whole app; on a touch platform it places no bars,
// except below a ShowBarScrollBehavior (the page scaffold's body in a
// compact sheet), which places them on every platform. Horizontal lists
// never get one, and a list that has a bar of its own keeps it.
//
// New lists are found by looking through the subtree after frames, at most
// every `scanIntervalMs`, so a list gets its bar within that time of being
// shown (a bar shows only while its list scrolls anyway).
//
//   BaseScrollBehavior { anchors.fill: parent; Navigator { ... } }

#include <QMarginsF>
#include <QPointer>
#include <QQuickItem>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

class QQmlComponent;
class ScrollBarTrack;

class BaseScrollBehavior : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    // Bars on touch platforms too (the show-bar behaviour).
    Q_PROPERTY(bool barsOnTouch READ barsOnTouch WRITE setBarsOnTouch NOTIFY barsOnTouchChanged)
    // The platform whose rules apply ("windows", "linux", "android", ...;
    // empty: this system's desktop).
    Q_PROPERTY(QString platform READ platform WRITE setPlatform NOTIFY platformChanged)
public:
    static constexpr int scanIntervalMs = 150;

    explicit BaseScrollBehavior(QQuickItem *parent = nullptr);
    ~BaseScrollBehavior() override;

    bool barsOnTouch() const { return _barsOnTouch; }
    void setBarsOnTouch(bool on);
    QString platform() const { return _platform; }
    void setPlatform(const QString &platform);
    // Insets every bar keeps clear of (zero in this system).
    QMarginsF barInsets() const { return _barInsets; }
    void setBarInsets(const QMarginsF &insets);

    // Looks through the subtree now; gives the number of bars placed.
    int scan();
    // The bars this behaviour placed that still exist.
    QList<ScrollBarTrack *> bars() const;
    // Whether a bar for `flickable` belongs here: vertical, and (on a touch
    // platform) only with the show-bar rule.
    bool wantsBar(const QQuickItem *flickable) const;

Q_SIGNALS:
    void barsOnTouchChanged();
    void platformChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData &data) override;
    void componentComplete() override;

private:
    void frameDone();
    void scanItem(QQuickItem *item, int &placed);
    ScrollBarTrack *placeBar(QQuickItem *flickable);

    bool _barsOnTouch = false;
    QString _platform;
    QMarginsF _barInsets;
    QMetaObject::Connection _frameConnection;
    QTimer _scanTimer;
    QPointer<QQmlComponent> _barComponent;
    QList<QPointer<ScrollBarTrack>> _bars;
};

class ShowBarScrollBehavior : public BaseScrollBehavior {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit ShowBarScrollBehavior(QQuickItem *parent = nullptr);
};
