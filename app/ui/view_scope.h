#pragma once
// ViewScope publishes facts about the app's window to the items below it:
// the view size, the mobile-layout flag, the size taken by the window's
// caption controls and the window's top inset (what the system draws over
// the top of the content). Each fact has its own change signal, emitted only when
// that fact changes, so readers of `isMobile` are not disturbed by resizes
// that keep the layout class.
//
// QML readers use the attached object:   visible: ViewScope.isMobile
// C++ readers:                          ViewScope::isMobileOf(item)

#include "ui/inherited_scope.h"

#include <QQuickItem>
#include <QSizeF>
#include <QtQml/qqml.h>

class ViewScopeAttached;

class ViewScope : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QSizeF viewSize READ viewSize WRITE setViewSize NOTIFY viewSizeChanged)
    // The view size by its sides (plain numbers, for QML tooling).
    Q_PROPERTY(double viewWidth READ viewWidth WRITE setViewWidth NOTIFY viewSizeChanged)
    Q_PROPERTY(double viewHeight READ viewHeight WRITE setViewHeight NOTIFY viewSizeChanged)
    Q_PROPERTY(bool isMobile READ isMobile WRITE setIsMobile NOTIFY isMobileChanged)
    Q_PROPERTY(QSizeF windowControls READ windowControls WRITE setWindowControls NOTIFY windowControlsChanged)
    Q_PROPERTY(double topInset READ topInset WRITE setTopInset NOTIFY topInsetChanged)
    QML_ATTACHED(ViewScopeAttached)
public:
    enum class Aspect { size, isMobile, windowControls };
    Q_ENUM(Aspect)

    explicit ViewScope(QQuickItem *parent = nullptr);

    QSizeF viewSize() const { return _size; }
    void setViewSize(QSizeF size);
    double viewWidth() const { return _size.width(); }
    void setViewWidth(double width) { setViewSize(QSizeF(width, _size.height())); }
    double viewHeight() const { return _size.height(); }
    void setViewHeight(double height) { setViewSize(QSizeF(_size.width(), height)); }
    bool isMobile() const { return _isMobile; }
    void setIsMobile(bool mobile);
    QSizeF windowControls() const { return _windowControls; }
    void setWindowControls(QSizeF size);
    double topInset() const { return _topInset; }
    void setTopInset(double inset);

    // The nearest scope above `item`; a missing scope is a programming error
    // (logged) and reads as the wide layout.
    static ViewScope *of(const QQuickItem *item);
    static bool isMobileOf(const QQuickItem *item);
    static QSizeF windowControlsOf(const QQuickItem *item);
    // The nearest scope's top inset; 0 without a scope.
    static double topInsetOf(const QQuickItem *item);

    static ViewScopeAttached *qmlAttachedProperties(QObject *object);

Q_SIGNALS:
    void viewSizeChanged();
    void isMobileChanged();
    void windowControlsChanged();
    void topInsetChanged();

private:
    QSizeF _size;
    bool _isMobile = false;
    QSizeF _windowControls;
    double _topInset = 0;
};

// `ViewScope.<fact>` of the nearest scope above an item; follows the item
// through re-parenting and notifies per fact only when its value changes.
class ViewScopeAttached : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Attached to items as ViewScope.")
    Q_PROPERTY(QSizeF viewSize READ viewSize NOTIFY viewSizeChanged)
    Q_PROPERTY(double viewWidth READ viewWidth NOTIFY viewSizeChanged)
    Q_PROPERTY(double viewHeight READ viewHeight NOTIFY viewSizeChanged)
    Q_PROPERTY(bool isMobile READ isMobile NOTIFY isMobileChanged)
    Q_PROPERTY(QSizeF windowControls READ windowControls NOTIFY windowControlsChanged)
public:
    explicit ViewScopeAttached(QObject *object);
    QSizeF viewSize() const;
    double viewWidth() const { return viewSize().width(); }
    double viewHeight() const { return viewSize().height(); }
    bool isMobile() const;
    QSizeF windowControls() const;

Q_SIGNALS:
    void viewSizeChanged();
    void isMobileChanged();
    void windowControlsChanged();

private:
    void rebind();
    ScopeTracker *_tracker = nullptr;
    QPointer<ViewScope> _scope;
    QSizeF _lastSize;
    bool _lastMobile = false;
    QSizeF _lastControls;
    QList<QMetaObject::Connection> _connections;
};
