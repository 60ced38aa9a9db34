/*
 * Connects the notice state to QML. The state signals a change, the row model is brought in line
 * with its list, and then entriesChanged goes out; calls from the cards only alter the state, and
 * their effect comes back by that same route. Apart from this, the host keeps the clearance up to
 * date, measuring it again when the shared notifier fires, when the notices' bottom moves and
 * after its own geometry has changed.
 */
#include "manager/status/status_manager_host.h"

#include "ui/inherited_scope.h"
#include "ui/scaffold/notice_clearance.h"

#include <QVariantMap>

#include <algorithm>

QVariant StatusEntriesModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(_rows.size()))
        return {};
    const StatusMessageEntry &entry = _rows[size_t(index.row())];
    switch (role) {
    case messageIdRole:
        return QString::fromStdString(entry.message.id);
    case textRole:
        return QString::fromStdString(entry.message.text);
    case levelRole:
        return int(entry.message.level);
    case actionLabelRole:
        return entry.message.actionState ? QString::fromStdString(entry.message.actionState->label) : QString();
    case shownRole:
        return entry.visible;
    case swipedRole:
        return entry.swiped;
    default:
        return {};
    }
}

// The visible flag goes out as "shown" because a delegate that is an Item already has a visible
// property of its own.
QHash<int, QByteArray> StatusEntriesModel::roleNames() const
{
    return {{messageIdRole, "messageId"}, {textRole, "text"},   {levelRole, "level"},
            {actionLabelRole, "actionLabel"}, {shownRole, "shown"}, {swipedRole, "swiped"}};
}

// Removes first, then inserts and changes in one forward pass. With rows B, A and entries C, B,
// row A goes, C is inserted at row 0 because B stands there, and B then matches at row 1 and keeps
// its card.
void StatusEntriesModel::update(const std::vector<StatusMessageEntry> &entries)
{
    const auto holds = [](const std::vector<StatusMessageEntry> &list, const std::string &id) {
        return std::any_of(list.begin(), list.end(), [&](const StatusMessageEntry &e) { return e.message.id == id; });
    };
    // Runs from the last row to the first, so an erase does not shift the rows still to be
    // checked.
    for (int row = int(_rows.size()) - 1; row >= 0; --row) {
        if (!holds(entries, _rows[size_t(row)].message.id)) {
            beginRemoveRows({}, row, row);
            _rows.erase(_rows.begin() + row);
            endRemoveRows();
        }
    }
    // The state only inserts and removes, so the kept rows are in order.
    for (size_t row = 0; row < entries.size(); ++row) {
        const StatusMessageEntry &entry = entries[row];
        if (row < _rows.size() && _rows[row].message.id == entry.message.id) {
            // Unchanged rows send no dataChanged, which spares their delegates a needless refresh.
            if (!(_rows[row] == entry)) {
                _rows[row] = entry;
                Q_EMIT dataChanged(index(int(row)), index(int(row)));
            }
            continue;
        }
        // An id that does not match at this place counts as new. This rests on the kept order: a
        // kept row found elsewhere would be inserted a second time.
        beginInsertRows({}, int(row), int(row));
        _rows.insert(_rows.begin() + long(row), entry);
        endInsertRows();
    }
}

StatusManagerHost::StatusManagerHost(QQuickItem *parent) : QQuickItem(parent), _model(new StatusEntriesModel(this))
{
    // The model must exist by now, because makeState() fills it.
    makeState(systemClock());
    connect(NoticeClearance::notifier(), &NoticeClearance::changed, this, &StatusManagerHost::updateClearance);
}

void StatusManagerHost::updateClearance()
{
    // Depends on _noticesBottom as well as on the items, so each change of that field has to lead
    // back here.
    const double lowest = NoticeClearance::lowestIn(this, _noticesBottom);
    if (lowest == _clearance)
        return;
    _clearance = lowest;
    Q_EMIT clearanceChanged();
}

void StatusManagerHost::setNoticesBottom(double bottom)
{
    if (bottom == _noticesBottom)
        return;
    // Stored before updateClearance() runs, since that reads the field.
    _noticesBottom = bottom;
    Q_EMIT noticesBottomChanged();
    updateClearance();
}

void StatusManagerHost::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // What asks for room is laid out anew inside: read it once that is done.
    polish();
}

// polish() only schedules this call, so several geometry changes before a frame end in one
// measurement.
void StatusManagerHost::updatePolish() { updateClearance(); }

StatusManagerHost::~StatusManagerHost() = default;

StatusManagerHost *StatusManagerHost::of(const QQuickItem *item)
{
    // A manager passed in answers for itself. The const is cast away because callers need a
    // manager they can change.
    if (auto *self = dynamic_cast<StatusManagerHost *>(const_cast<QQuickItem *>(item)))
        return self;
    return nearestScope<StatusManagerHost>(item);
}

// Replacing the state drops the former one with its notices. The lambda reads _mobileView at each
// call, so the new state follows later changes of the view.
void StatusManagerHost::makeState(Clock &clock)
{
    _state = std::make_unique<StatusManagerState>(clock, [this] { return _mobileView; });
    connect(_state.get(), &StatusManagerState::entriesChanged, this, [this] {
        // The model is updated before the signal, so a listener finds the rows and entries() in
        // agreement.
        _model->update(_state->entries());
        Q_EMIT entriesChanged();
    });
    // A fresh state emits nothing by itself, so the rows of a former one are cleared here.
    _model->update(_state->entries());
}

void StatusManagerHost::useClock(Clock &clock)
{
    makeState(clock);
    // makeState() tells nobody that the list is now another one, so listeners hear it from here.
    Q_EMIT entriesChanged();
}

// Notices on their way out are still included, with visible false, until removeMessage() takes
// them.
QVariantList StatusManagerHost::entries() const
{
    QVariantList list;
    for (const StatusMessageEntry &entry : _state->entries()) {
        const CommonMessage &message = entry.message;
        list.append(QVariantMap{
            {QStringLiteral("id"), QString::fromStdString(message.id)},
            {QStringLiteral("text"), QString::fromStdString(message.text)},
            {QStringLiteral("level"), int(message.level)},
            {QStringLiteral("actionLabel"),
             message.actionState ? QString::fromStdString(message.actionState->label) : QString()},
            {QStringLiteral("visible"), entry.visible},
            {QStringLiteral("swiped"), entry.swiped},
        });
    }
    return list;
}

// Hides or admits no notice by itself: the state asks for the view the next time it works through
// its queue.
void StatusManagerHost::setMobileView(bool mobileView)
{
    if (_mobileView == mobileView)
        return;
    _mobileView = mobileView;
    Q_EMIT mobileViewChanged();
}

void StatusManagerHost::message(const QString &text, int level, const QString &actionLabel)
{
    std::optional<MessageActionState> action;
    if (!actionLabel.isEmpty())
        action = MessageActionState{actionLabel.toStdString(), [] {}};
    _state->message(text.toStdString(), std::move(action), static_cast<MessageLevel>(level));
}

void StatusManagerHost::cancelMessage(const QString &id, bool swiped)
{
    _state->cancelMessage(id.toStdString(), swiped);
}

void StatusManagerHost::setDragging(const QString &id, bool dragging)
{
    _state->setDragging(id.toStdString(), dragging);
}

void StatusManagerHost::removeMessage(const QString &id)
{
    _state->removeMessage(id.toStdString());
}

void StatusManagerHost::runAction(const QString &id)
{
    const std::string key = id.toStdString();
    // Copied out because cancelMessage() can insert a waiting notice, which moves the entries in
    // memory. An id that is not in the list leaves it empty.
    std::optional<MessageActionState> action;
    for (const StatusMessageEntry &entry : _state->entries()) {
        if (entry.message.id == key)
            action = entry.message.actionState;
    }
    // Cancelling comes first, so an action that raises the same text again gets a new notice
    // instead of merging into the one that is leaving.
    _state->cancelMessage(key);
    if (action && action->action)
        action->action();
}

QVariantMap StatusManagerHost::release(double offset, double velocity, double width)
{
    const MessageCardRelease r = messageCardRelease(offset, velocity, width);
    return {{QStringLiteral("dismiss"), r.dismiss},
            {QStringLiteral("targetOffset"), r.targetOffset},
            {QStringLiteral("durationMs"), r.durationMs}};
}

double StatusManagerHost::dragOpacity(double offset, double width)
{
    return messageCardDragOpacity(offset, width);
}
