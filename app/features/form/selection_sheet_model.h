#pragma once
// The selection sheet as QML sees it: SelectionSheetState over items named
// by keys. QML gives the sections as [{title, items: [{key, title,
// subtitle}]}] (a section without title has no header) and shows, per
// section in the caller's order, the items still to pick that match the
// search. A pick is reported through `selected` at once; the item then
// leaves (QML animates it out and calls `left` when it has gone), or, when
// it was the last one to pick, the sheet asks to close.
//
//   SelectionSheetModel { id: sheet; sections: [...]; onSelected: key => add(key)
//       onCloseRequested: Sheets.close(page) }

#include "features/form/selection_sheet.h"

#include <QHash>
#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <memory>

class SelectionSheetModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList sections READ sections WRITE setSections NOTIFY configChanged)
    Q_PROPERTY(int sectionCount READ sectionCount NOTIFY configChanged)
    // Per section of the caller: {title, shown, items: [{key, title,
    // subtitle}] still to pick and matching, headerLeavesWith: the key whose
    // leave the header follows, "" while it stands}.
    Q_PROPERTY(QVariantList views READ views NOTIFY changed)
    Q_PROPERTY(bool showsSearch READ showsSearch NOTIFY changed)
    Q_PROPERTY(bool showsNoResults READ showsNoResults NOTIFY changed)
    Q_PROPERTY(bool closed READ closed NOTIFY changed)
public:
    explicit SelectionSheetModel(QObject *parent = nullptr);

    QVariantList sections() const { return _sections; }
    void setSections(const QVariantList &sections);
    int sectionCount() const { return int(_sections.size()); }
    QVariantList views() const;
    bool showsSearch() const { return _state->showsSearch(); }
    bool showsNoResults() const { return _state->showsNoResults(); }
    bool closed() const { return _state->closed(); }

    Q_INVOKABLE void search(const QString &text);
    Q_INVOKABLE void select(const QString &key);
    // The item's leave animation has ended.
    Q_INVOKABLE void left(const QString &key);
    Q_INVOKABLE bool isLeaving(const QString &key) const { return _state->isLeaving(key); }

Q_SIGNALS:
    void configChanged();
    void changed();
    void selected(const QString &key);
    void closeRequested();

private:
    struct Item {
        QString title;
        QString subtitle;
    };
    void rebuild();

    QVariantList _sections;
    QList<std::optional<QString>> _titles;
    QHash<QString, Item> _items;
    std::unique_ptr<SelectionSheetState<QString>> _state;
};
