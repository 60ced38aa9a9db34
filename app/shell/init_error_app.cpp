#include "shell/init_error_app.h"

#include "l10n/app_localizations.h"
#include "ui/kit_types.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <stdexcept>

void qml_register_types_Velnor_Shell();

void InitErrorApp::registerTypes()
{
    UiKit::registerTypes();
    void (*volatile keep)() = &qml_register_types_Velnor_Shell;
    Q_UNUSED(keep);
}

InitErrorApp::~InitErrorApp()
{
    delete _root.data();
}

std::unique_ptr<InitErrorApp> InitErrorApp::show(QQuickWindow &window, QString error, QString stack,
                                                 InitErrorScreenModel::Action clearData,
                                                 InitErrorScreenModel::Action exit, bool dark)
{
    registerTypes();
    // The system's locale alone: the settings may be what failed.
    AppLocalizations::load(resolveAppLocale(std::nullopt, systemPreferredLocales()));

    std::unique_ptr<InitErrorApp> app(new InitErrorApp());
    app->_engine = std::make_unique<QQmlEngine>();
    app->_model = std::make_unique<InitErrorScreenModel>(std::move(error), std::move(stack), std::move(clearData),
                                                         std::move(exit));
    app->_model->setDark(dark);
    QQmlComponent component(app->_engine.get(),
                            QUrl(QStringLiteral("qrc:/qt-project.org/imports/Velnor/Shell/InitErrorApp.qml")));
    QVariantMap initial;
    initial.insert(QStringLiteral("model"), QVariant::fromValue(app->_model.get()));
    auto *root = qobject_cast<QQuickItem *>(component.createWithInitialProperties(initial));
    if (!root)
        throw std::runtime_error("start-up error screen: " + component.errorString().toStdString());
    app->_root = root;
    root->setParentItem(window.contentItem());
    auto fit = [root, &window] {
        root->setSize(QSizeF(window.width(), window.height()));
    };
    fit();
    QObject::connect(&window, &QWindow::widthChanged, root, fit);
    QObject::connect(&window, &QWindow::heightChanged, root, fit);
    return app;
}
