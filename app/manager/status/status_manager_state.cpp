/*
 * Decides which notices are shown, in what order and for how long. A new message merges into a
 * visible twin, is dropped if a twin already waits, or joins the queue, from which processQueue()
 * moves messages to the front of the list. A timer hides a notice and frees its place, but the
 * entry stays until removeMessage(), which leaves time for an exit animation. While a card is
 * dragged, the timers and the queue stand still. The two functions at the end work out how a
 * dragged card moves and fades.
 */
#include "manager/status/status_manager_state.h"

#include "common/print.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

// The id, duration and action do not count, while the same text at two levels makes two notices.
bool sameMessage(const CommonMessage &a, const CommonMessage &b)
{
    return a.text == b.text && a.level == b.level;
}

} // namespace

StatusManagerState::StatusManagerState(Clock &clock, std::function<bool()> isMobileView, QObject *parent)
    : QObject(parent)
    , _clock(clock)
    , _isMobileView(std::move(isMobileView))
{
}

StatusManagerState::~StatusManagerState()
{
    // The callbacks hold this object, so their handles are dropped first.
    _timers.clear();
    _queue.clear();
}

void StatusManagerState::message(const std::string &text, std::optional<MessageActionState> actionState,
                                 MessageLevel level)
{
    if (text.empty())
        return;
    CommonMessage next = CommonMessage::make(text, level, std::move(actionState));
    commonPrint.log("message: " + text);
    mergeMessage(std::move(next));
}

void StatusManagerState::mergeMessage(CommonMessage message)
{
    for (StatusMessageEntry &entry : _entries) {
        if (entry.visible && sameMessage(entry.message, message)) {
            // Taking over the shown id keeps the card in place; the notice gets the newcomer's
            // action and its time starts again.
            message.id = entry.message.id;
            entry.message = message;
            startTimer(message);
            publish();
            return;
        }
    }
    // The waiting message keeps its place and its own action; the newcomer is discarded.
    for (const CommonMessage &waiting : _queue) {
        if (sameMessage(waiting, message))
            return;
    }
    _queue.push_back(std::move(message));
    trimBuffer();
    processQueue();
}

// Drops the oldest message that is no error: of error, info, success, the info goes. Only a queue
// made up of errors loses its oldest error, so a plain message arriving at a full queue of errors
// is itself dropped.
void StatusManagerState::trimBuffer()
{
    while (_queue.size() > queueLimit) {
        auto oldest = std::find_if(_queue.begin(), _queue.end(),
                                   [](const CommonMessage &m) { return m.level != MessageLevel::error; });
        _queue.erase(oldest == _queue.end() ? _queue.begin() : oldest);
    }
}

int StatusManagerState::visibleCount() const
{
    // Notices on their way out do not count, so a new one can enter while they leave.
    return int(std::count_if(_entries.begin(), _entries.end(), [](const StatusMessageEntry &e) { return e.visible; }));
}

void StatusManagerState::processQueue()
{
    // The list holds still under the finger; setDragging() and cancelMessage() call again once the
    // drag ends.
    if (!_draggedId.empty())
        return;
    while (!_queue.empty()) {
        const int limit = _isMobileView && _isMobileView() ? compactVisibleLimit : visibleLimit;
        CommonMessage next;
        if (visibleCount() < limit) {
            next = std::move(_queue.front());
            _queue.pop_front();
        } else {
            // With every place taken, only an error can still enter, by pushing out a lesser
            // notice.
            auto error = std::find_if(_queue.begin(), _queue.end(),
                                      [](const CommonMessage &m) { return m.level == MessageLevel::error; });
            if (error == _queue.end())
                break;
            // New entries go in at the front, so the search from the back finds the oldest: with
            // info 3, error 2, info 1 shown, info 1 is hidden. If only errors are visible, the
            // waiting error stays queued.
            auto oldest = std::find_if(_entries.rbegin(), _entries.rend(), [](const StatusMessageEntry &e) {
                return e.visible && e.message.level != MessageLevel::error;
            });
            if (oldest == _entries.rend())
                break;
            hideMessage(oldest->message.id);
            next = std::move(*error);
            _queue.erase(error);
        }
        _entries.insert(_entries.begin(), StatusMessageEntry{next, true, false});
        publish();
        startTimer(next);
    }
}

void StatusManagerState::startTimer(const CommonMessage &message)
{
    // Erased even during a drag, so an earlier timer cannot fire for the renewed notice;
    // resumeTimers() starts a new one afterwards.
    _timers.erase(message.id);
    if (!_draggedId.empty())
        return;
    const auto delay = std::chrono::duration_cast<std::chrono::milliseconds>(message.duration);
    _timers[message.id] = _clock.singleShot(delay, [this, id = message.id] {
        hideMessage(id);
        processQueue();
    });
}

void StatusManagerState::hideMessage(const std::string &id, bool swiped)
{
    _timers.erase(id);
    auto entry = std::find_if(_entries.begin(), _entries.end(),
                              [&id](const StatusMessageEntry &e) { return e.message.id == id; });
    // A second hide is ignored, so the swiped flag of the first one stands.
    if (entry == _entries.end() || !entry->visible)
        return;
    entry->visible = false;
    entry->swiped = swiped;
    publish();
}

void StatusManagerState::removeMessage(const std::string &id)
{
    auto entry = std::find_if(_entries.begin(), _entries.end(),
                              [&id](const StatusMessageEntry &e) { return e.message.id == id; });
    // A visible notice is refused: it has to be hidden first.
    if (entry == _entries.end() || entry->visible)
        return;
    _entries.erase(entry);
    publish();
}

void StatusManagerState::cancelMessage(const std::string &id, bool swiped)
{
    // The drag must end before the last two calls, since neither does anything while a card is
    // held. If another card is held, it stays held and they wait.
    if (_draggedId == id)
        _draggedId.clear();
    std::erase_if(_queue, [&id](const CommonMessage &m) { return m.id == id; });
    hideMessage(id, swiped);
    resumeTimers();
    processQueue();
}

void StatusManagerState::withdraw(const std::string &text, MessageLevel level)
{
    const auto same = [&](const CommonMessage &m) { return m.text == text && m.level == level; };
    for (const StatusMessageEntry &entry : _entries) {
        if (entry.visible && same(entry.message)) {
            // One match is enough, since merging keeps a text and level from being both visible
            // and queued. The loop must end here, because cancelling can insert into the list it
            // walks.
            cancelMessage(entry.message.id);
            return;
        }
    }
    std::erase_if(_queue, same);
}

void StatusManagerState::setDragging(const std::string &id, bool dragging)
{
    if (dragging) {
        if (_draggedId == id)
            return;
        _draggedId = id;
        // Stops the time of all notices, not just that of the dragged one.
        _timers.clear();
        return;
    }
    // A late release from a card that no longer holds the drag, such as one already cancelled,
    // changes nothing.
    if (_draggedId != id)
        return;
    _draggedId.clear();
    resumeTimers();
    processQueue();
}

// Timers still running are left alone; a notice without one gets its full duration again, not the
// rest of it.
void StatusManagerState::resumeTimers()
{
    for (const StatusMessageEntry &entry : _entries) {
        if (entry.visible && !_timers.count(entry.message.id))
            startTimer(entry.message);
    }
}

void StatusManagerState::publish()
{
    Q_EMIT entriesChanged();
}

// With a width of 300 the threshold is 105. An offset of 120 at rest is dismissed to 300, and 80
// at rest returns to 0. An offset of -80 at velocity -900 is a fling and goes to -300, but 80 at
// -900 runs against the drag and returns.
MessageCardRelease messageCardRelease(double offset, double velocity, double width)
{
    const bool fling = std::abs(velocity) >= 700 && offset != 0 && (velocity > 0) == (offset > 0);
    if (width <= 0 || (!fling && std::abs(offset) < 0.35 * width))
        return {false, 0, 300};
    const double sign = offset < 0 ? -1 : 1;
    // The larger of the two keeps a card dragged beyond its width from moving back.
    return {true, sign * std::max(width, std::abs(offset)), 200};
}

double messageCardDragOpacity(double offset, double width)
{
    // Without a width the card stays opaque, which also avoids a division by zero; otherwise 75 of
    // 300 gives 0.75.
    if (width <= 0)
        return 1;
    return 1 - std::clamp(std::abs(offset) / width, 0.0, 1.0);
}
