#pragma once
// The window header's link to the window: the caption state (pinned,
// maximised, full screen) that its buttons show, and the buttons' actions
// through the window channel. A failed action is logged and changes nothing.

#include "plugins/window/window_manager.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <memory>

class WindowHeaderController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool pinned READ pinned NOTIFY captionChanged)
    Q_PROPERTY(bool maximized READ maximized NOTIFY captionChanged)
    Q_PROPERTY(bool fullScreen READ fullScreen NOTIFY captionChanged)
public:
    explicit WindowHeaderController(QObject *parent = nullptr);
    ~WindowHeaderController() override;

    bool pinned() const { return _caption->value().isPinned; }
    bool maximized() const { return _caption->value().isMaximized; }
    bool fullScreen() const { return _caption->value().isFullScreen; }

    Q_INVOKABLE void togglePin();
    Q_INVOKABLE void toggleMaximized();
    Q_INVOKABLE void minimize();
    Q_INVOKABLE void startDragging();
    // The close button: the window's close action (hide or exit), which the
    // application root handles.
    Q_INVOKABLE void close() { Q_EMIT closeRequested(); }

Q_SIGNALS:
    void captionChanged();
    void closeRequested();

private:
    std::unique_ptr<WindowCaptionController> _caption;
};
