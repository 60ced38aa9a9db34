#pragma once
// The server list without a window: the page on which the user picks the
// node the VPN uses and tests the nodes' latency. It lists the members of one
// shown proxy group (the chosen chip's, else the first), without the entries
// that carry subscription information and, while a search text is set, only
// the members whose name contains it (case-insensitive). A pick goes to the
// proxy actions, which mark it at once and send it to the core 600 ms after
// the last pick of the group; "Test latency" tests every member of the group
// (hidden ones included) with the group's test URL. Each row follows its own
// latency and whether its member is itself a group; the texts follow a change
// of language at once. Node and group names are
// the subscription's free text: the page shows them as plain text only.

#include "velnor/screens/common/velnor_screen_env.h"

#include "enum/enums.h"
#include "models/proxy_group.h"

#include <QAbstractListModel>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ServerListRules {

// The shown group: the one named `chosen`, else the first; none without groups.
const Group *shownGroup(const std::vector<Group> &groups, const std::optional<std::string> &chosen);
// The members listed: in the group's order, without information entries and,
// with a (trimmed) query, only names that contain it in lower case.
std::vector<std::string> listedMembers(const Group &group, const QString &query);
// The line under a member that is a group, by its type.
QString groupSubtitle(GroupType type);
// The page's empty texts: no group at all, or no member left by the search.
QString noServersText();
QString noMatchText();

} // namespace ServerListRules

// The rows of the shown group for QML, one per listed member.
class VelnorServerRows : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS
public:
    struct Row {
        std::string name;
        bool selected = false;
        // The member's type when it is itself a group.
        std::optional<GroupType> groupType;
        // Milliseconds: none or 0 no result, negative a timeout.
        std::optional<std::int64_t> delay;
    };
    enum Role { NameRole = Qt::UserRole + 1, SelectedRole, IsGroupRole, SubtitleRole, DelayRole, DelayTextRole };

    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const std::vector<Row> &rows() const { return _rows; }
    void reset(std::vector<Row> rows);
    // Changes one row in place (only the roles that differ are reported).
    void update(std::size_t index, const Row &row);
    // The rows' texts after a change of language.
    void textsChanged();

private:
    std::vector<Row> _rows;
};

class VelnorServersModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The page's own texts, in the language of the moment.
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString testTooltip READ testTooltip NOTIFY changed)
    Q_PROPERTY(QString searchHint READ searchHint NOTIFY changed)
    // Told only when the names change: the chips (and the one that holds the
    // keyboard focus) stay while a pick or a search redraws the page.
    Q_PROPERTY(QStringList groupNames READ groupNames NOTIFY groupNamesChanged)
    Q_PROPERTY(QString shownGroup READ shownGroupName NOTIFY changed)
    Q_PROPERTY(bool hasGroup READ hasGroup NOTIFY changed)
    // Chips only when more than one group is shown.
    Q_PROPERTY(bool showsChips READ showsChips NOTIFY changed)
    Q_PROPERTY(QString query READ query NOTIFY changed)
    Q_PROPERTY(bool testing READ testing NOTIFY changed)
    // The empty state's text; empty while there are rows.
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY changed)
    Q_PROPERTY(QObject *rows READ rowObject CONSTANT)
public:
    // The app's environment.
    explicit VelnorServersModel(QObject *parent = nullptr);
    explicit VelnorServersModel(VelnorScreenEnv env, QObject *parent = nullptr);
    ~VelnorServersModel() override;

    QString title() const;
    QString testTooltip() const;
    QString searchHint() const;
    QStringList groupNames() const;
    QString shownGroupName() const;
    bool hasGroup() const { return shown() != nullptr; }
    bool showsChips() const { return _groups.size() > 1; }
    QString query() const { return _query; }
    bool testing() const { return _testing; }
    QString emptyText() const;
    QAbstractItemModel *rowModel() { return &_rows; }
    QObject *rowObject() { return &_rows; }
    const std::vector<VelnorServerRows::Row> &rows() const { return _rows.rows(); }

    // Every edit of the search text; kept trimmed.
    Q_INVOKABLE void setQuery(const QString &text);
    // A chip: shows that group's members.
    Q_INVOKABLE void chooseGroup(const QString &name);
    // A row: the member becomes the shown group's choice.
    Q_INVOKABLE void pick(const QString &name);
    // The title bar's action: tests every member of the shown group; nothing
    // while a test started here runs.
    Q_INVOKABLE void testAll();

Q_SIGNALS:
    void changed();
    void groupNamesChanged();

private:
    const Group *shown() const;
    void listen();
    // Builds the rows again when the shown group or the search changed what
    // is listed; otherwise brings the marks up to date.
    void refresh();
    void followSelection();
    // The rows' latencies: one watch of the delays, the groups, the choices
    // and the test URL for all rows (a group of thousands of members keeps
    // no state per row); each row is brought up to date when any changes.
    void followDelays();
    void updateDelays();
    VelnorServerRows::Row rowOf(const std::string &name) const;

    VelnorScreenEnv _env;
    std::vector<Group> _groups;
    std::map<std::string, GroupType> _groupTypes;
    std::optional<std::string> _chosenGroup;
    QString _query;
    bool _testing = false;
    std::optional<std::string> _selected;
    // What the rows were built for.
    std::string _listedGroup;
    std::optional<std::string> _listedTestUrl;
    std::vector<std::string> _listedNames;
    VelnorServerRows _rows;
    std::vector<std::shared_ptr<void>> _subscriptions;
    std::shared_ptr<void> _selectionSubscription;
    std::string _selectionGroup;
    std::vector<std::shared_ptr<void>> _delaySubscriptions;
    bool _delaysFollowed = false;
    std::string _defaultTestUrl;
};
