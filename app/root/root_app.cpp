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

namespace {

QUrl applicationFrameUrl()
{
    return QUrl(QStringLiteral("qrc:/qt-project.org/imports/Velnor/Root/Application.qml"));
}

} // namespace

ApplicationRootRun::~ApplicationRootRun()
{
    delete _frame;
}

ApplicationRootLoad::ApplicationRootLoad() : _engine(std::make_unique<QQmlEngine>())
{
    // The modules of the first screen are imported here first: a module's
    // first import sets the engine up on this thread, and the loader thread
    // would wait for this thread to do that while it makes the window.
    QQmlComponent imports(_engine.get());
    imports.setData(QByteArrayLiteral("import QtQuick\nimport Velnor.Ui\nimport Velnor.Manager\nimport Velnor.Root\n"
                                      "import Velnor.Account\nimport Velnor.Home\nQtObject {}\n"),
                    QUrl());
    _reading = std::make_unique<QQmlComponent>(_engine.get(), applicationFrameUrl(), QQmlComponent::Asynchronous);
    // The fonts and glyphs while the loader thread reads.
    RootTypes::registerTypes();
}

ApplicationRootLoad::~ApplicationRootLoad() = default;

std::unique_ptr<ApplicationRootRun> runApplicationRoot(QQuickWindow &window, std::unique_ptr<ApplicationRootLoad> load)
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
    run->_engine = load ? std::move(load->_engine) : std::make_unique<QQmlEngine>();
    // Made synchronously: waits for the frame's QML that the load still reads.
    QQmlComponent component(run->_engine.get(), applicationFrameUrl());
    load.reset();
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
