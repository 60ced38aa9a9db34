#pragma once
// The status messages (toasts) at the top right of the main window: one
// manager for the whole run that queues what is sent, shows a few at a time,
// merges repeats, lets an error push out an older notice, hides each notice
// after its level's time, pauses every timer while a notice is dragged and
// dismisses a notice that is swiped away.
//
//   StatusManagerState status(systemClock(), [&] { return container.read(isMobileViewProvider); });
//   status.message("Copied", std::nullopt, MessageLevel::success);
//
// The notice column (QML) draws `entries()`, newest first; a card reports
// drags and swipes back through setDragging() and cancelMessage(), and its
// exit animation's end through removeMessage().

#include "common/scheduling/clock.h"
#include "enum/enums.h"
#include "models/state_records.h"

#include <QObject>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// One notice of the shown list.
struct StatusMessageEntry {
    CommonMessage message;
    bool visible = true; // false once hidden, while its exit animation runs
    bool swiped = false; // hidden by a swipe

    bool operator==(const StatusMessageEntry &other) const = default;
};

class StatusManagerState : public QObject {
    Q_OBJECT
public:
    // At most this many messages wait.
    static constexpr size_t queueLimit = 8;
    // Visible notices at once, in the compact (mobile) view and otherwise.
    static constexpr int compactVisibleLimit = 2;
    static constexpr int visibleLimit = 4;

    // `isMobileView` is read each time the queue is processed.
    StatusManagerState(Clock &clock, std::function<bool()> isMobileView, QObject *parent = nullptr);
    // Cancels every timer and forgets the queue.
    ~StatusManagerState() override;

    // Shows a message (an empty text is ignored). A visible notice of the same
    // text and level takes the new message under its own id and restarts its
    // timer; a waiting one of the same text and level makes this one go.
    void message(const std::string &text, std::optional<MessageActionState> actionState = std::nullopt,
                 MessageLevel level = MessageLevel::info);

    // The shown list, newest first: visible notices and hidden ones whose exit
    // animation still runs.
    const std::vector<StatusMessageEntry> &entries() const { return _entries; }
    // The waiting messages, oldest first.
    const std::deque<CommonMessage> &waiting() const { return _queue; }
    // The notice being dragged, empty when none.
    const std::string &draggedId() const { return _draggedId; }
    // Whether the notice has a running hide timer.
    bool hasTimer(const std::string &id) const { return _timers.count(id) != 0; }

    // A swipe or the action button: the message leaves the queue or is hidden,
    // the timers resume and the queue moves on.
    void cancelMessage(const std::string &id, bool swiped = false);
    // A notice that no longer holds (what it said has changed): the visible
    // or waiting message of this text and level goes, as by a cancel.
    void withdraw(const std::string &text, MessageLevel level);
    // A notice's horizontal drag began or ended. While any notice is dragged,
    // every timer is paused and nothing new is shown.
    void setDragging(const std::string &id, bool dragging);
    // A hidden notice's exit animation finished: it leaves the list.
    void removeMessage(const std::string &id);

Q_SIGNALS:
    // The shown list changed.
    void entriesChanged();

private:
    void mergeMessage(CommonMessage message);
    void trimBuffer();
    void processQueue();
    void startTimer(const CommonMessage &message);
    void hideMessage(const std::string &id, bool swiped = false);
    void resumeTimers();
    int visibleCount() const;
    void publish();

    Clock &_clock;
    std::function<bool()> _isMobileView;
    std::vector<StatusMessageEntry> _entries;
    std::deque<CommonMessage> _queue;
    std::map<std::string, std::unique_ptr<ClockTimer>> _timers;
    std::string _draggedId;
};

// What a notice card does when the user lets go of it.
struct MessageCardRelease {
    bool dismiss = false;  // slide out and cancel the message as swiped
    double targetOffset = 0; // where the offset runs to
    int durationMs = 300;    // 300 ms back to 0, or 200 ms out
};

// `offset` is the card's horizontal offset, `velocity` the release speed in
// logical pixels per second (0 for a cancelled drag) and `width` the card's
// width when the drag began. A fling is at least 700 px/s in the direction of
// the offset; without one the card must have moved 35 % of its width.
MessageCardRelease messageCardRelease(double offset, double velocity, double width);

// The card's opacity while dragged.
double messageCardDragOpacity(double offset, double width);
