#pragma once
// The start-up error app in a window: loads the texts of the system's locale
// (English or Simplified Chinese; no settings are read), builds the screen of
// InitErrorApp.qml over the model and puts it into the window's content. Its
// theme follows the system's brightness (`isDark`, asked again whenever the
// platform's colours change).
//
//   auto app = InitErrorApp::show(window, error, stack, clearAppData, exitAction, isDark);

#include "shell/init_error_screen_model.h"

#include <QPointer>
#include <QQuickItem>
#include <QString>

#include <exception>
#include <functional>
#include <memory>

class QQmlEngine;
class QQuickWindow;

class InitErrorApp {
public:
    ~InitErrorApp();

    // Fails (throws) only when the screen's QML cannot be built.
    static std::unique_ptr<InitErrorApp> show(QQuickWindow &window, QString error, QString stack,
                                              InitErrorScreenModel::Action clearData,
                                              InitErrorScreenModel::Action exit, std::function<bool()> isDark);

    InitErrorScreenModel &model() { return *_model; }
    QQuickItem *root() const { return _root; }

    // Makes sure the module's registration is linked in.
    static void registerTypes();

private:
    InitErrorApp() = default;

    std::unique_ptr<QQmlEngine> _engine;
    std::unique_ptr<InitErrorScreenModel> _model;
    std::unique_ptr<QObject> _brightness;
    QPointer<QQuickItem> _root;
};
