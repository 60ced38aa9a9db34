#pragma once
// The status manager on screen: a scope item that owns the run's
// StatusManagerState and hands its shown list to the notice column (QML).
// Items below it reach it through StatusManagerHost::of(item); cards report
// drags, swipes, the action button and the end of their exit animation here.
//
//   StatusManager { Navigator { root: true; ... } }   // QML: content with the column over it
//   StatusManagerHost::of(item)->state().message("Copied", std::nullopt, MessageLevel::success);

#include "manager/status/status_manager_state.h"

#include <QAbstractListModel>
#include <QQuickItem>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>

// The shown list as rows keyed by message id: a notice keeps its row (and
// its card) while it changes, so its animations run on.
class StatusEntriesModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Read from StatusManagerHost.model.")
public:
    enum Role { messageIdRole = Qt::UserRole + 1, textRole, levelRole, actionLabelRole, shownRole, swipedRole };
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(_rows.size()); }
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    // Moves the rows to `entries`: rows of ids that left go, new ids come in
    // at their places, the others change in place.
    void update(const std::vector<StatusMessageEntry> &entries);

private:
    std::vector<StatusMessageEntry> _rows;
};

class StatusManagerHost : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    // The shown list, newest first: maps of id, text, level (the
    // MessageLevel's index), actionLabel (empty without an action), visible, swiped.
    Q_PROPERTY(QVariantList entries READ entries NOTIFY entriesChanged)
    // The same list as a model for the notice column.
    Q_PROPERTY(StatusEntriesModel *model READ model CONSTANT)
    // The compact (mobile) view shows fewer notices at once.
    Q_PROPERTY(bool mobileView READ mobileView WRITE setMobileView NOTIFY mobileViewChanged)
    // Where the notices end at their usual place, in the manager's
    // coordinates (set by the notice column).
    Q_PROPERTY(double noticesBottom READ noticesBottom WRITE setNoticesBottom NOTIFY noticesBottomChanged)
    // The lowest line, in the manager's coordinates, that a shown item below
    // it asks the notices to keep clear of (NoticeClearance) and that the
    // notices would reach; 0 when none.
    Q_PROPERTY(double clearance READ clearance NOTIFY clearanceChanged)
public:
    explicit StatusManagerHost(QQuickItem *parent = nullptr);
    ~StatusManagerHost() override;

    // The nearest manager above `item` (or `item` itself), or null.
    static StatusManagerHost *of(const QQuickItem *item);

    StatusManagerState &state() { return *_state; }
    // Replaces the state by one on `clock` (tests step a ManualClock).
    void useClock(Clock &clock);

    QVariantList entries() const;
    StatusEntriesModel *model() const { return _model; }
    bool mobileView() const { return _mobileView; }
    void setMobileView(bool mobileView);
    double clearance() const { return _clearance; }
    double noticesBottom() const { return _noticesBottom; }
    void setNoticesBottom(double bottom);

    // A message of `level` (MessageLevel's index); an action label gives an
    // action that does nothing but close the notice (the gallery's).
    Q_INVOKABLE void message(const QString &text, int level = 0, const QString &actionLabel = {});
    Q_INVOKABLE void cancelMessage(const QString &id, bool swiped = false);
    Q_INVOKABLE void setDragging(const QString &id, bool dragging);
    Q_INVOKABLE void removeMessage(const QString &id);
    // The action button: cancels the message, then runs its action.
    Q_INVOKABLE void runAction(const QString &id);
    // What a released card does: {dismiss, targetOffset, durationMs}.
    Q_INVOKABLE static QVariantMap release(double offset, double velocity, double width);
    Q_INVOKABLE static double dragOpacity(double offset, double width);

Q_SIGNALS:
    void entriesChanged();
    void mobileViewChanged();
    void clearanceChanged();
    void noticesBottomChanged();

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void updatePolish() override;

private:
    void makeState(Clock &clock);
    void updateClearance();

    StatusEntriesModel *_model;
    std::unique_ptr<StatusManagerState> _state;
    bool _mobileView = false;
    double _clearance = 0;
    double _noticesBottom = 0;
};
