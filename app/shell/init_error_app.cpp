#include "shell/init_error_app.h"

#include "l10n/app_localizations.h"
#include "ui/kit_types.h"

#include <QCoreApplication>
#include <QEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <stdexcept>

void qml_register_types_Velnor_Shell();
void qml_register_types_Velnor_Manager();

namespace {

// Tells the model the system's brightness whenever the platform's colours change.
class ErrorScreenBrightness : public QObject {
public:
    ErrorScreenBrightness(InitErrorScreenModel &model, std::function<bool()> isDark)
        : _model(model), _isDark(std::move(isDark))
    {
        _model.setDark(_isDark && _isDark());
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::ApplicationPaletteChange && watched == QCoreApplication::instance() && _isDark)
            _model.setDark(_isDark());
        return QObject::eventFilter(watched, event);
    }

private:
    InitErrorScreenModel &_model;
    std::function<bool()> _isDark;
};

} // namespace

void InitErrorApp::registerTypes()
{
    UiKit::registerTypes();
    void (*volatile keep)() = &qml_register_types_Velnor_Shell;
    Q_UNUSED(keep);
    // The clear-data question is the message dialog of the managers.
    void (*volatile keepManager)() = &qml_register_types_Velnor_Manager;
    Q_UNUSED(keepManager);
}

InitErrorApp::~InitErrorApp()
{
    // At the very end of the process (the start's statics), once the
    // application object is gone, the screen's Qt objects cannot be taken
    // apart any more: they are left to the process's end.
    if (!QCoreApplication::instance()) {
        (void)_brightness.release();
        (void)_model.release();
        (void)_engine.release();
        return;
    }
    _brightness.reset();
    delete _root.data();
}

std::unique_ptr<InitErrorApp> InitErrorApp::show(QQuickWindow &window, QString error, QString stack,
                                                 InitErrorScreenModel::Action clearData,
                                                 InitErrorScreenModel::Action exit, std::function<bool()> isDark)
{
    registerTypes();
    // The system's locale alone: the settings may be what failed.
    AppLocalizations::load(resolveAppLocale(std::nullopt, systemPreferredLocales()));

    std::unique_ptr<InitErrorApp> app(new InitErrorApp());
    app->_engine = std::make_unique<QQmlEngine>();
    app->_model = std::make_unique<InitErrorScreenModel>(std::move(error), std::move(stack), std::move(clearData),
                                                         std::move(exit));
    app->_brightness = std::make_unique<ErrorScreenBrightness>(*app->_model, std::move(isDark));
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
