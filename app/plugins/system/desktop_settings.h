#pragma once
// The desktop's settings that the app follows while it runs: whether the
// platform asks the app to do without animations, and the system's text
// scale (1.0 where the system has none). Both are read at the start and
// followed from there on: the desktop's settings through its watcher, and on
// Windows the settings broadcast that the app's windows receive. The
// application root hands them to its theme scope. A change of the system's
// light or dark setting is announced too (darkPreferenceChanged); the
// brightness itself is read where it is used (systemBrightness).

#include <QAbstractNativeEventFilter>
#include <QObject>

#include <memory>
#include <optional>

namespace platform {
class DesktopSettingWatcher;
}

class DesktopSettings : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    // Reads the settings now and follows them from here on.
    explicit DesktopSettings(QObject *parent = nullptr);
    ~DesktopSettings() override;

    bool animationsDisabled() const { return _animationsDisabled; }
    double textScale() const { return _textScale; }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

Q_SIGNALS:
    void animationsDisabledChanged();
    void textScaleChanged();
    // The system's light or dark setting may have changed.
    void darkPreferenceChanged();

private:
    void setAnimationsDisabled(bool disabled);
    void setTextScale(std::optional<double> factor);

    bool _animationsDisabled = false;
    double _textScale = 1.0;
    std::unique_ptr<platform::DesktopSettingWatcher> _watcher;
};
