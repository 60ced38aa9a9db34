/*
 * Builds the pages behind the navigation labels and plugs that builder into the shared navigation
 * object. install() records the owner, sets a factory that calls makePage() with the given engine,
 * and publishes the object in the shell services; uninstall() takes both back for that same owner.
 */
#include "root/navigation_pages.h"

#include "common/print.h"
#include "providers/shell_services.h"
#include "velnor/screens/home/home_view_model.h"
#include "velnor/screens/home/navigation.h"

#include <QPointer>
#include <QVariantMap>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

namespace {

// Compared by address and never dereferenced, hence the bare pointer.
const void *&installedOwner()
{
    static const void *owner = nullptr;
    return owner;
}

} // namespace

namespace NavigationPages {

const char *pageUrl(PageLabel label)
{
    switch (label) {
    case PageLabel::home:
        return "qrc:/qt-project.org/imports/Velnor/Home/VelnorHomeView.qml";
    case PageLabel::servers:
        return "qrc:/qt-project.org/imports/Velnor/Home/VelnorServersView.qml";
    case PageLabel::store:
        return "qrc:/qt-project.org/imports/Velnor/Account/VelnorPlansPage.qml";
    case PageLabel::account:
        return "qrc:/qt-project.org/imports/Velnor/Account/VelnorAccountView.qml";
    default:
        return "";
    }
}

QQuickItem *makePage(QQmlEngine &engine, PageLabel label)
{
    const QString url = QString::fromLatin1(pageUrl(label));
    if (url.isEmpty())
        return nullptr;
    QQmlComponent component(&engine, QUrl(url));
    // The power-button home is made on its model (the app's state).
    QVariantMap initial;
    VelnorHomeViewModel *model = nullptr;
    if (label == PageLabel::home) {
        model = new VelnorHomeViewModel();
        initial.insert(QStringLiteral("model"), QVariant::fromValue(model));
    }
    QObject *made = component.createWithInitialProperties(initial);
    auto *page = qobject_cast<QQuickItem *>(made);
    if (model)
        model->setParent(page);
    // With no page, setParent() above got null and the model has no parent to delete it. `made`
    // can still be set when the QML root is not a QQuickItem, so both are deleted here.
    if (!page) {
        delete made;
        delete model;
        CommonPrint::log("navigation: no page for " + std::string(enumName(label)) + ": " +
                         component.errorString().toStdString());
        return nullptr;
    }
    const std::string_view key = enumName(label);
    page->setObjectName(QString::fromLatin1(key.data(), qsizetype(key.size())));
    // Keeps the QML engine's garbage collector from deleting a page the C++ caller owns.
    QQmlEngine::setObjectOwnership(page, QQmlEngine::CppOwnership);
    return page;
}

void install(QQmlEngine &engine, const void *owner)
{
    installedOwner() = owner;
    // The factory can outlive the engine; the guarded pointer turns null then and no page is made.
    QPointer<QQmlEngine> guarded(&engine);
    navigation().setPageFactory([guarded](PageLabel label) -> QQuickItem * {
        if (!guarded)
            return nullptr;
        try {
            return makePage(*guarded, label);
        } catch (const std::exception &error) {
            CommonPrint::log(std::string("navigation: ") + error.what());
            return nullptr;
        }
    });
    shellServices().navigation = &navigation();
}

void uninstall(const void *owner)
{
    // After install() for A and then for B, uninstall() for A stops here, so B's factory stays in
    // place.
    if (!owner || installedOwner() != owner)
        return;
    installedOwner() = nullptr;
    navigation().setPageFactory({});
    if (shellServices().navigation == &navigation())
        shellServices().navigation = nullptr;
}

} // namespace NavigationPages
