#pragma once
// The route selector: one row per backend address of the remote
// configuration ("Route <n>", its host, a check mark on the active one); a
// row makes its address the active one; "Auto select" fetches and races the
// addresses again and reports the outcome on the screen that opened the
// selector: the fastest route, or why there is none.

#include "velnor/screens/common/velnor_screen_env.h"

#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class VelnorRouteSelectorModel : public VelnorViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString title READ title CONSTANT)
    // {title, address, active} per candidate, in order.
    Q_PROPERTY(QVariantList routes READ routes NOTIFY routesChanged)
    Q_PROPERTY(QString emptyText READ emptyText CONSTANT)
    Q_PROPERTY(QString autoSelectText READ autoSelectText CONSTANT)
    Q_PROPERTY(QString closeText READ closeText CONSTANT)
    // The screen that opened the selector, where "Auto select" reports; the
    // model itself lives as long as the selector. Without one, the parent.
    Q_PROPERTY(QObject *screen READ screen WRITE setScreen NOTIFY screenChanged)
public:
    explicit VelnorRouteSelectorModel(QObject *parent = nullptr);
    explicit VelnorRouteSelectorModel(VelnorScreenEnv env, QObject *parent = nullptr);

    // The host of a route's address, empty when the address names none (a
    // bare "api.example.com" reads as a path); the whole text when it does
    // not read as an address at all.
    static QString routeHost(const QString &candidate);

    QString title() const;
    QVariantList routes() const;
    QString emptyText() const;
    QString autoSelectText() const;
    QString closeText() const;
    const QStringList &candidates() const { return _candidates; }
    QObject *screen() const { return _screen ? _screen.data() : parent(); }
    void setScreen(QObject *screen);

    Q_INVOKABLE void choose(int index);
    QCoro::Task<void> runChoose(int index);
    // Closes the selector and refreshes the routes for the opening screen.
    Q_INVOKABLE void autoSelect();

    // The refresh and its report, while `screen` is shown.
    static QCoro::Task<void> autoSelectRoute(VelnorScreenEnv env, QPointer<QObject> screen);

Q_SIGNALS:
    void routesChanged();
    void closeRequested();
    void screenChanged();

private:
    QStringList _candidates;
    QPointer<QObject> _screen;
};
