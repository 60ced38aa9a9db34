// The kit's gallery: shows the kit's pieces in light and dark and writes a
// screenshot. Test tooling, not part of the product.
//
//   xvfb-run -a -s "-screen 0 1280x1024x24 +extension GLX +render" velnor_gallery gallery.png
//   velnor_gallery --page buttons buttons.png    (one page by name)
//   velnor_gallery --show        (stays open)
//
// Pages: kit (the default), buttons, cards, chips, checks, empty, dialogs,
// navigation, notices, sheets, sidesheet, formsheet, safemode, popup, menu,
// lists, map, homeview, maphome, scaffold, scaffoldsearch, scaffoldsheet; the account
// and store screens:
// welcome, signin, register, resetpassword, plans, checkout, paymentwait,
// orders, referrals, account, routes; the settings pages tools, general,
// portform, network, dnsempty, dns, dnsaddsheet, advanced, addedrules, ruleform,
// rulepresets, ondemand, useragents; the server list, servers (on fixed state;
// `--locale zh_CN` for their Chinese texts); the settings building blocks
// formbanner, formrowerror, batchdialog, listeditor, selectionsheet. A
// navigator of a page with a `galleryHoldAt` property has its top route held at that
// animation value before the shot.

#include "manager/manager_types.h"
#include "root/root_app.h"
#include "shell/window_frame_scheduler.h"
#include "l10n/app_localizations.h"
#include "ui/kit_types.h"
#include "ui/motion/animation_controller.h"
#include "ui/navigation/navigator.h"
#include "ui/text/kit_localizations.h"
#include "velnor/screens/home/home_types.h"
#include "../../tests/support/graphics_driver_pin.h"
#include "gallery_account_fixture.h"
#include "gallery_settings_fixture.h"
#include "gallery_servers_fixture.h"

#include <QGuiApplication>
#include <QHash>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <cstdio>
#include <functional>

void qml_register_types_Velnor_Forms();

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND"))
        qputenv("QSG_RHI_BACKEND", "opengl");
    pinGraphicsDriver();
    QGuiApplication app(argc, argv);
    UiKit::registerTypes();
    ManagerTypes::registerTypes();
    RootTypes::registerTypes();
    HomeTypes::registerTypes();
    const QStringList args = app.arguments().mid(1);
    const bool show = args.contains(QStringLiteral("--show"));
    QString out = QStringLiteral("gallery.png");
    QString page = QStringLiteral("kit");
    QString locale;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--page") && i + 1 < args.size())
            page = args[++i];
        else if (args[i] == QLatin1String("--locale") && i + 1 < args.size())
            locale = args[++i];
        else if (!args[i].startsWith(QLatin1String("--")))
            out = args[i];
    }
    static const QHash<QString, QString> pages = {
        {QStringLiteral("kit"), QStringLiteral("Gallery")},         {QStringLiteral("buttons"), QStringLiteral("ButtonsPage")},
        {QStringLiteral("cards"), QStringLiteral("CardsPage")},     {QStringLiteral("chips"), QStringLiteral("ChipsPage")},
        {QStringLiteral("checks"), QStringLiteral("ChecksPage")},   {QStringLiteral("empty"), QStringLiteral("EmptyPage")},
        {QStringLiteral("dialogs"), QStringLiteral("DialogsPage")}, {QStringLiteral("notices"), QStringLiteral("NoticesPage")},
        {QStringLiteral("sheets"), QStringLiteral("SheetsPage")},   {QStringLiteral("sidesheet"), QStringLiteral("SideSheetPage")},
        {QStringLiteral("formsheet"), QStringLiteral("FormSheetPage")}, {QStringLiteral("safemode"), QStringLiteral("SafeModePage")},
        {QStringLiteral("navigation"), QStringLiteral("NavigationPage")},
        {QStringLiteral("popup"), QStringLiteral("PopupPage")},     {QStringLiteral("menu"), QStringLiteral("MenuPage")},
        {QStringLiteral("scaffold"), QStringLiteral("ScaffoldPage")},
        {QStringLiteral("scaffoldsearch"), QStringLiteral("ScaffoldSearchPage")},
        {QStringLiteral("scaffoldsheet"), QStringLiteral("ScaffoldSheetPage")},
        {QStringLiteral("welcome"), QStringLiteral("AccountWelcomePage")},
        {QStringLiteral("signin"), QStringLiteral("AccountSignInPage")},
        {QStringLiteral("register"), QStringLiteral("AccountRegisterPage")},
        {QStringLiteral("resetpassword"), QStringLiteral("AccountResetPage")},
        {QStringLiteral("plans"), QStringLiteral("AccountPlansPage")},
        {QStringLiteral("checkout"), QStringLiteral("AccountCheckoutPage")},
        {QStringLiteral("paymentwait"), QStringLiteral("AccountPaymentWaitPage")},
        {QStringLiteral("orders"), QStringLiteral("AccountOrdersPage")},
        {QStringLiteral("referrals"), QStringLiteral("AccountReferralsPage")},
        {QStringLiteral("account"), QStringLiteral("AccountViewPage")},
        {QStringLiteral("routes"), QStringLiteral("AccountRoutesPage")},
        {QStringLiteral("lists"), QStringLiteral("ListsPage")},
        {QStringLiteral("tools"), QStringLiteral("SettingsToolsPage")}, {QStringLiteral("general"), QStringLiteral("SettingsGeneralPage")},
        {QStringLiteral("portform"), QStringLiteral("SettingsPortFormPage")},
        {QStringLiteral("network"), QStringLiteral("SettingsNetworkPage")},
        {QStringLiteral("dnsempty"), QStringLiteral("SettingsDnsEmptyPage")},
        {QStringLiteral("dns"), QStringLiteral("SettingsDnsPage")},
        {QStringLiteral("dnsaddsheet"), QStringLiteral("SettingsDnsAddSheetPage")},
        {QStringLiteral("advanced"), QStringLiteral("SettingsAdvancedPage")},
        {QStringLiteral("addedrules"), QStringLiteral("SettingsAddedRulesPage")},
        {QStringLiteral("ruleform"), QStringLiteral("SettingsRuleFormPage")},
        {QStringLiteral("rulepresets"), QStringLiteral("SettingsRulePresetsPage")},
        {QStringLiteral("ondemand"), QStringLiteral("SettingsOnDemandPage")},
        {QStringLiteral("useragents"), QStringLiteral("SettingsUserAgentsPage")},
        {QStringLiteral("map"), QStringLiteral("MapPage")},     {QStringLiteral("homeview"), QStringLiteral("HomeViewPage")},
        {QStringLiteral("maphome"), QStringLiteral("MapHomePage")},
        // The settings building blocks.
        {QStringLiteral("formbanner"), QStringLiteral("FormsBannerPage")},
        {QStringLiteral("formrowerror"), QStringLiteral("FormsRowErrorPage")},
        {QStringLiteral("batchdialog"), QStringLiteral("FormsBatchDialogPage")},
        {QStringLiteral("listeditor"), QStringLiteral("FormsListEditorPage")},
        {QStringLiteral("selectionsheet"), QStringLiteral("FormsSelectionSheetPage")},
        {QStringLiteral("servers"), QStringLiteral("ServersPage")},
    };
    if (!pages.contains(page)) {
        std::fprintf(stderr, "gallery: no page \"%s\" (pages: %s)\n", qPrintable(page),
                     qPrintable(QStringList(pages.keys()).join(QStringLiteral(", "))));
        return 2;
    }

    if (isAccountGalleryPage(page))
        installAccountGalleryFixture(page, locale);
    if (isSettingsGalleryPage(page))
        installSettingsGalleryFixture(page, locale);
    // The settings building blocks keep their QML types and stand on the
    // settings pages' state.
    static const QStringList formPages{QStringLiteral("formbanner"), QStringLiteral("formrowerror"),
                                       QStringLiteral("batchdialog"), QStringLiteral("listeditor"),
                                       QStringLiteral("selectionsheet")};
    if (formPages.contains(page)) {
        void (*volatile keepForms)() = &qml_register_types_Velnor_Forms;
        (void)keepForms;
        installSettingsGalleryFixture(page, locale);
    }
    if (isServersGalleryPage(page))
        installServersGalleryFixture(locale);

    // The kit's texts in the page's language, as the application root
    // registers them.
    UiLocalizations::install(std::make_shared<AppUiLocalizations>(AppLocalizations()));

    QQmlEngine engine;
    // A page other than the kit's overview is shown in light and dark by GalleryFrame.
    const QString base = QStringLiteral("qrc:/qt-project.org/imports/Velnor/Gallery/");
    const bool framed = page != QLatin1String("kit");
    QQmlComponent component(&engine, QUrl(base + (framed ? QStringLiteral("GalleryFrame") : pages.value(page)) + ".qml"));
    QVariantMap initial;
    if (framed)
        initial.insert(QStringLiteral("source"), QUrl(base + pages.value(page) + ".qml"));
    auto *root = qobject_cast<QQuickItem *>(component.createWithInitialProperties(initial));
    if (!root) {
        std::fprintf(stderr, "gallery: %s\n", qPrintable(component.errorString()));
        return 1;
    }
    QQuickWindow window;
    window.setTitle(QStringLiteral("Velnor UI kit"));
    window.resize(int(root->width()), int(root->height()));
    QObject::connect(root, &QQuickItem::heightChanged, &window,
                     [&] { window.resize(int(root->width()), int(root->height())); });
    root->setParentItem(window.contentItem());
    // Work that waits for the next frame runs after this window's frames, as in the app.
    WindowFrameScheduler frames(window);
    setFrameScheduler(&frames);
    window.show();

    if (show)
        return app.exec();
    // Items with a galleryStart() function are started once the window
    // shows; then transitions are held mid-flight. Both walk the item tree
    // (a Repeater's delegates are not QObject children of the page).
    auto walk = [root](const std::function<void(QQuickItem *)> &visit) {
        std::function<void(QQuickItem *)> step = [&](QQuickItem *item) {
            visit(item);
            for (QQuickItem *child : item->childItems())
                step(child);
        };
        step(root);
    };
    QTimer::singleShot(150, &app, [walk] {
        walk([](QQuickItem *item) {
            if (item->metaObject()->indexOfMethod("galleryStart()") >= 0)
                QMetaObject::invokeMethod(item, "galleryStart");
            // The payment wait dialog's model comes from the fixture.
            if (item->metaObject()->indexOfProperty("galleryWaitModel") >= 0)
                item->setProperty("galleryWaitModel", QVariant::fromValue(makeGalleryPaymentWait(item)));
        });
    });
    auto hold = [walk] {
        walk([](QQuickItem *item) {
            const QVariant at = item->property("galleryHoldAt");
            auto *navigator = qobject_cast<Navigator *>(item);
            auto *route = navigator ? qobject_cast<Route *>(navigator->top()) : nullptr;
            if (at.isValid() && route && navigator->depth() > 1) {
                route->animation()->stop();
                route->animation()->setValue(at.toDouble());
            }
        });
    };
    QTimer::singleShot(300, &app, hold);
    int result = 1;
    // Let the window be exposed and the ring turn a little before the shot;
    // sheets settle on springs first, and popups open after their first frames.
    const bool popups = page == QLatin1String("popup") || page == QLatin1String("menu");
    const bool accountOverlays = page == QLatin1String("signin") || page == QLatin1String("register") ||
                                 page == QLatin1String("paymentwait") || page == QLatin1String("routes") ||
                                 page == QLatin1String("checkout");
    // The map's asset loads on a worker first.
    const int delay = page.contains(QLatin1String("sheet")) || popups || accountOverlays || page == QLatin1String("map") ||
                              page == QLatin1String("maphome")
                          ? 3000
                          : 500;
    // A popup's entrance may start after the first hold: held once more.
    if (popups)
        QTimer::singleShot(delay - 500, &app, hold);
    QTimer::singleShot(delay, &app, [&] {
        const QImage shot = window.grabWindow();
        if (!shot.isNull() && shot.save(out)) {
            std::printf("gallery: wrote %s (%dx%d)\n", qPrintable(out), shot.width(), shot.height());
            result = 0;
        } else {
            std::fprintf(stderr, "gallery: could not write %s\n", qPrintable(out));
        }
        app.quit();
    });
    app.exec();
    delete root;
    setFrameScheduler(nullptr);
    return result;
}
