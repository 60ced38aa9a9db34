#pragma once
// The "On demand" page: the excluded Wi-Fi names (stored exactly as typed,
// at most 32 characters) with add, edit, reorder, select and delete. An
// edited name moves to the end of the list; Delete takes the selected names
// at once. Names are handed to QML as plain text.

#include "views/common/page_selection.h"
#include "views/common/settings_view_model.h"

#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <optional>

class OnDemandModel : public SettingsViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QStringList names READ names NOTIFY changed)
    Q_PROPERTY(QStringList selected READ selected NOTIFY changed)
    Q_PROPERTY(bool selecting READ selecting NOTIFY changed)
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY changed)
    // No prerequisites on this system: the section is never shown.
    Q_PROPERTY(bool showsPrerequisites READ showsPrerequisites CONSTANT)
public:
    static constexpr int maxLength = 32;

    explicit OnDemandModel(QObject *parent = nullptr);
    explicit OnDemandModel(state::ProviderContainer &container, QObject *parent = nullptr);

    QString title() const { return l10n().onDemand(); }
    QStringList names() const;
    QStringList selected() const;
    bool selecting() const { return !_selection.empty(); }
    bool isEmpty() const { return names().isEmpty(); }
    bool showsPrerequisites() const { return false; }

    // The dialog's title and check ("" when it passes) for adding (no edited
    // name) or editing `edited`; `existing` is the list when the dialog opened.
    Q_INVOKABLE QString dialogTitle(const QString &edited, bool editing) const;
    std::optional<QString> validate(const QString &text, const std::optional<QString> &edited,
                                    const QStringList &existing) const;
    Q_INVOKABLE QString validateName(const QString &text, const QString &edited, bool editing) const;
    // The dialog's result: added, or replacing `edited` (moved to the end).
    void addOrUpdate(const QString &text, const std::optional<QString> &edited);
    Q_INVOKABLE void add(const QString &text) { addOrUpdate(text, std::nullopt); }
    Q_INVOKABLE void update(const QString &edited, const QString &text) { addOrUpdate(text, edited); }
    Q_INVOKABLE void reorder(int oldIndex, int newIndex);
    Q_INVOKABLE void toggle(const QString &name);
    Q_INVOKABLE void selectAll();
    Q_INVOKABLE void deleteSelected();

private:
    void _write(const QStringList &names);

    PageSelection _selection;
};
