#pragma once
// The list and map editors as QML sees them: the page's rows ({key, title,
// subtitle, selected}), selection mode, whether Reset shows, the empty
// state, the user's actions and what the page gives back when it closes.
// Dialogs are asked for through signals: `editorRequested` with the entry
// dialog (EntryDialogModel) or the map entry form (MapEntryFormModel), which
// QML shows and answers with `finishEditor`; `confirmRequested` with a
// destructive question, answered with `finishConfirm` (the page puts it
// through the app's message dialog with `askConfirm`). A question still
// open when the page goes is answered "no" first.
//
//   ListEditModel { title: "Bypass"; items: ["a.com"]; maxLength: 256 }
//   onEditorRequested: editor => { const shown = FloatingDialog.show(page, dialog, {model: editor});
//       model.keepEditorWith(editor, shown.route);
//       shown.done.connect(ok => model.finishEditor(ok === true)) }

#include "features/form/map_entry_form_model.h"
#include "widgets/edit_view/edit_view_state.h"
#include "widgets/input/entry_dialog_model.h"

#include <QJSValue>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

class EditViewModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    QML_UNCREATABLE("A ListEditModel or a MapEditModel.")
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY configChanged)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(bool selectionMode READ selectionMode NOTIFY changed)
    Q_PROPERTY(bool showsReset READ showsReset NOTIFY changed)
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY changed)
public:
    explicit EditViewModel(state::ProviderContainer &container, QObject *parent = nullptr);
    ~EditViewModel() override;

    QString title() const { return _title; }
    void setTitle(const QString &title);
    virtual QVariantList rows() const = 0;
    virtual bool selectionMode() const = 0;
    virtual bool showsReset() const = 0;
    virtual bool isEmpty() const = 0;

    // A tap on row `index`: toggles it in selection mode, else edits it.
    Q_INVOKABLE virtual void tap(int index) = 0;
    Q_INVOKABLE virtual void toggle(int index) = 0;
    Q_INVOKABLE virtual void selectAll() = 0;
    Q_INVOKABLE virtual void add() = 0;
    Q_INVOKABLE virtual void reset() = 0;
    Q_INVOKABLE virtual void deleteSelected() = 0;
    Q_INVOKABLE virtual void reorder(int from, int to) = 0;
    // Back: false after it only cleared the selection, true when the page closes.
    Q_INVOKABLE virtual bool back() = 0;
    // What the page gives back: the list of texts, or [{key, value}].
    Q_INVOKABLE virtual QVariant result() const = 0;

    // A model without an owner (made for the page by a row) goes with `page`.
    Q_INVOKABLE void keepWith(QObject *page)
    {
        if (!parent() && page)
            setParent(page);
    }
    // Makes every close of `page`'s route without a result of its own (a
    // back, a drag back) give `result()`.
    Q_INVOKABLE void bindResult(QQuickItem *page);

    // The open dialog's answer: true with the dialog's own result, else none.
    Q_INVOKABLE void finishEditor(bool accepted);
    // The editor shown in `route` goes with it rather than with its answer:
    // the dialog still shows it while it leaves.
    Q_INVOKABLE void keepEditorWith(QObject *editor, QObject *route);
    Q_INVOKABLE void finishConfirm(bool yes);
    // Puts a question of `confirmRequested` to the user through the app's
    // message dialog (destructive, its confirm button `confirmText`) and
    // answers it with finishConfirm: yes only for the confirm button.
    Q_INVOKABLE void askConfirm(const QString &text, const QString &confirmText);

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void configChanged();
    void changed();
    void editorRequested(QObject *editor);
    void confirmRequested(const QString &text, const QString &confirmText);

protected:
    // Made once the QML properties are set (or at once from C++).
    virtual void start() = 0;
    // Runs an action of the state; the rows change when it ends.
    void run(std::function<QCoro::Task<void>()> action);
    template <class Entry>
    typename EditViewState<Entry>::Dialogs dialogs(std::function<QObject *(std::optional<Entry>)> makeEditor,
                                                   std::function<std::optional<QList<Entry>>(QObject *)> answerOf);
    // Answers what is still open ("no"); derived destructors call it first.
    void dropQuestions();
    void listenTo(const std::string &selectionKey);

    state::ProviderContainer &_container;
    QString _title;
    bool _started = false;
    bool _closing = false;

private:
    std::function<void(bool)> _answerEditor;
    std::function<void(bool)> _answerConfirm;
    std::shared_ptr<void> _selection;
    QPointer<QObject> _boundRoute;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

class ListEditModel : public EditViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QStringList items READ items WRITE setItems NOTIFY configChanged)
    Q_PROPERTY(int maxLength READ maxLength WRITE setMaxLength NOTIFY configChanged)
    // function(text) -> message, or "" for a good entry.
    Q_PROPERTY(QJSValue validator READ validator WRITE setValidator NOTIFY configChanged)
public:
    explicit ListEditModel(QObject *parent = nullptr);
    ListEditModel(state::ProviderContainer &container, QString title, QStringList items, int maxLength,
                  TextValidator validator, QObject *parent = nullptr);
    ~ListEditModel() override;

    QStringList items() const { return _items; }
    void setItems(const QStringList &items);
    int maxLength() const { return _maxLength; }
    void setMaxLength(int maxLength);
    QJSValue validator() const { return _jsValidator; }
    void setValidator(const QJSValue &validator);

    QVariantList rows() const override;
    bool selectionMode() const override { return _state && _state->selectionMode(); }
    bool showsReset() const override { return _state && _state->showsReset(); }
    bool isEmpty() const override { return !_state || _state->isEmpty(); }
    void tap(int index) override;
    void toggle(int index) override;
    void selectAll() override;
    void add() override;
    void reset() override;
    void deleteSelected() override;
    void reorder(int from, int to) override;
    bool back() override;
    QVariant result() const override;
    ListEditState *state() const { return _state.get(); }

protected:
    void start() override;

private:
    std::optional<QString> entryAt(int index) const;

    QStringList _items;
    int _maxLength = 0;
    QJSValue _jsValidator;
    TextValidator _validator;
    std::unique_ptr<ListEditState> _state;
};

class MapEditModel : public EditViewModel {
    Q_OBJECT
    QML_ELEMENT
    // [{key, value}] in the map's order.
    Q_PROPERTY(QVariantList map READ map WRITE setMap NOTIFY configChanged)
public:
    explicit MapEditModel(QObject *parent = nullptr);
    MapEditModel(state::ProviderContainer &container, QString title, QList<MapInputEntry> map, QObject *parent = nullptr);
    ~MapEditModel() override;

    QVariantList map() const;
    void setMap(const QVariantList &map);

    QVariantList rows() const override;
    bool selectionMode() const override { return _state && _state->selectionMode(); }
    bool showsReset() const override { return _state && _state->showsReset(); }
    bool isEmpty() const override { return !_state || _state->isEmpty(); }
    void tap(int index) override;
    void toggle(int index) override;
    void selectAll() override;
    void add() override;
    void reset() override;
    void deleteSelected() override;
    void reorder(int from, int to) override;
    bool back() override;
    QVariant result() const override;
    MapEditState *state() const { return _state.get(); }

protected:
    void start() override;

private:
    std::optional<MapEditEntry> entryAt(int index) const;

    QList<MapInputEntry> _map;
    std::unique_ptr<MapEditState> _state;
};
