#pragma once
// The frame scheduler of a Qt Quick window for runAfterFrame: frames are
// produced while the window is exposed; a callback runs once after the next
// swapped frame.

#include "common/scheduling/run_after_frame.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <vector>

class QQuickWindow;

class WindowFrameScheduler : public QObject, public FrameScheduler {
    Q_OBJECT
public:
    explicit WindowFrameScheduler(QQuickWindow &window);
    ~WindowFrameScheduler() override;

    bool isProducingFrames() const override;
    void addPostFrameCallback(std::function<void()> callback) override;
    void scheduleFrame() override;

private:
    void runCallbacks();

    QPointer<QQuickWindow> _window;
    std::vector<std::function<void()>> _callbacks;
};
