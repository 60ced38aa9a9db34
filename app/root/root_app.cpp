#include "root/root_app.h"

#include "manager/dialogs/dialogs.h"
#include "manager/manager_types.h"
#include "providers/shell_services.h"
#include "ui/kit_types.h"
#include "ui/navigation/navigator.h"
#include "velnor/screens/common/velnor_app_host.h"
#include "velnor/screens/home/home_types.h"
#include "views/tools/settings_glyphs.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <stdexcept>

void qml_register_types_Velnor_Root();
void qml_register_types_Velnor_Settings();

namespace RootTypes {

void registerTypes()
{
    UiKit::registerTypes();
    ManagerTypes::registerTypes();
    VelnorAccountTypes::registerTypes();
    HomeTypes::registerTypes();
    void (*volatile keep)() = &qml_register_types_Velnor_Root;
    Q_UNUSED(keep);
    void (*volatile keepSettings)() = &qml_register_types_Velnor_Settings;
    Q_UNUSED(keepSettings);
}

} // namespace RootTypes

ApplicationRootRun::~ApplicationRootRun()
{
    delete _frame;
}

std::unique_ptr<ApplicationRootRun> runApplicationRoot(QQuickWindow &window)
{
    RootTypes::registerTypes();
    Dialogs::install();
    // The account and store screens' toasts, questions and dialogs.
    VelnorAppHost::install();
    // The account page's "Advanced settings": the settings tools page.
    SettingsGlyphs::registerGlyphs();
    VelnorNav::setAdvancedSettingsPage(QUrl(QStringLiteral("qrc:/qt-project.org/imports/Velnor/Settings/ToolsView.qml")));
    ShellServices &services = shellServices();
    services.setClipboardText = [](const std::string &text) {
        QGuiApplication::clipboard()->setText(QString::fromStdString(text));
    };
    services.popToFirstRoute = [] {
        if (Navigator *root = Navigator::root()) {
            while (root->depth() > 1 && root->pop()) {
            }
        }
    };

    std::unique_ptr<ApplicationRootRun> run(new ApplicationRootRun());
    run->_engine = std::make_unique<QQmlEngine>();
    QQmlComponent component(run->_engine.get(),
                            QUrl(QStringLiteral("qrc:/qt-project.org/imports/Velnor/Root/Application.qml")));
    auto *frame = qobject_cast<QQuickItem *>(component.create());
    if (!frame)
        throw std::runtime_error("application root: " + component.errorString().toStdString());
    run->_frame = frame;
    frame->setParentItem(window.contentItem());
    auto fit = [frame, &window] { frame->setSize(QSizeF(window.width(), window.height())); };
    fit();
    QObject::connect(&window, &QWindow::widthChanged, frame, fit);
    QObject::connect(&window, &QWindow::heightChanged, frame, fit);
    return run;
}
