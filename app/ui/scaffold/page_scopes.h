#pragma once
// The heights a page scaffold publishes to its body, as scopes:
// FloatingBarScope (the floating bar's height over the content),
// BottomInsetScope (the extra bottom inset under a docked search),
// TopInsetScope (a marker: the content needs no top padding) and
// SortModeScope (whether the page's sort mode is on; ui/lists/sortable.h). Each emits its change
// signal only when its value changes. QML reads them through the attached
// PageInsets:
//
//   ListView { topMargin: PageInsets.contentTopPadding; bottomMargin: PageInsets.bottomInset }

#include "ui/inherited_scope.h"
#include "ui/lists/sortable.h" // SortModeScope

#include <QQuickItem>
#include <QtQml/qqml.h>

#include <optional>

class FloatingBarScope : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double barHeight READ barHeight WRITE setBarHeight NOTIFY barHeightChanged)
public:
    explicit FloatingBarScope(QQuickItem *parent = nullptr) : QQuickItem(parent) {}
    double barHeight() const { return _height; }
    void setBarHeight(double height);
    // The nearest scope's height, none without a scope.
    static std::optional<double> of(const QQuickItem *item);

Q_SIGNALS:
    void barHeightChanged();

private:
    double _height = 0;
};

class BottomInsetScope : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double inset READ inset WRITE setInset NOTIFY insetChanged)
public:
    explicit BottomInsetScope(QQuickItem *parent = nullptr) : QQuickItem(parent) {}
    double inset() const { return _inset; }
    void setInset(double inset);
    // The nearest scope's inset, 0 without a scope.
    static double of(const QQuickItem *item);

Q_SIGNALS:
    void insetChanged();

private:
    double _inset = 0;
};

class TopInsetScope : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit TopInsetScope(QQuickItem *parent = nullptr) : QQuickItem(parent) {}
    // 0 inside a scope, none outside.
    static std::optional<double> of(const QQuickItem *item);
};

namespace PageMetrics {
// The floating bar's height above `item` (ContextMetrics::appBarInset at its place).
double appBarInsetAt(const QQuickItem *item);
double contentTopPaddingAt(const QQuickItem *item);
// Inside a bottom or form sheet.
bool isInCompactSheet(const QQuickItem *item);
} // namespace PageMetrics

class PageInsetsAttached : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Attached to items as PageInsets.")
    Q_PROPERTY(double appBarInset READ appBarInset NOTIFY changed)
    Q_PROPERTY(double contentTopPadding READ contentTopPadding NOTIFY changed)
    Q_PROPERTY(double bottomInset READ bottomInset NOTIFY changed)
    Q_PROPERTY(bool sorting READ sorting NOTIFY changed)
public:
    explicit PageInsetsAttached(QObject *object);
    double appBarInset() const { return _appBarInset; }
    double contentTopPadding() const { return _contentTopPadding; }
    double bottomInset() const { return _bottomInset; }
    bool sorting() const { return _sorting; }

Q_SIGNALS:
    void changed();

private:
    void refresh();
    QList<ScopeTracker *> _trackers;
    QList<QMetaObject::Connection> _connections;
    double _appBarInset = 0, _contentTopPadding = 0, _bottomInset = 0;
    bool _sorting = false;
};

// Only an attaching type for QML: PageInsets.contentTopPadding.
class PageInsets : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Read as the attached PageInsets.")
    QML_ATTACHED(PageInsetsAttached)
public:
    static PageInsetsAttached *qmlAttachedProperties(QObject *object) { return new PageInsetsAttached(object); }
};
