#pragma once
// Whether the platform asks the app to do without animations, followed while
// the app runs: the desktop's setting through its watcher, and on Windows
// the settings broadcast that the app's windows receive. The application
// root hands the answer to its theme scope.

#include <QAbstractNativeEventFilter>
#include <QObject>

#include <memory>

namespace platform {
class AnimationSettingWatcher;
}

class SystemAnimations : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    // Reads the setting now and follows it from here on.
    explicit SystemAnimations(QObject *parent = nullptr);
    ~SystemAnimations() override;

    bool disabled() const { return _disabled; }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

Q_SIGNALS:
    void disabledChanged();

private:
    void set(bool disabled);

    bool _disabled = false;
    std::unique_ptr<platform::AnimationSettingWatcher> _watcher;
};
