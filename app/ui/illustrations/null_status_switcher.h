#pragma once
// NullStatusSwitcher shows a list's content, its empty state or the state
// for a search without results, and cross-fades when that choice changes
// (300 ms in on emphasized decelerate, 150 ms out on ease-in, each view
// scaling from 0.92; none with reduced motion). Until the list has loaded
// once it shows nothing; once loaded it never goes back.
//
//   NullStatusSwitcher { loading: rules.loading; empty: rules.count === 0; searching: query !== ""
//       emptyStatus: Component { NullStatus { title: "No rules"; illustration: EmptyIllustration.Rules } }
//       ListView { anchors.fill: parent; model: rules } }

#include "ui/motion/animation_controller.h"

#include <QPointer>
#include <QQmlComponent>
#include <QQmlListProperty>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class NullStatusSwitcher : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loading READ loading WRITE setLoading NOTIFY inputsChanged)
    Q_PROPERTY(bool empty READ empty WRITE setEmpty NOTIFY inputsChanged)
    Q_PROPERTY(bool searching READ searching WRITE setSearching NOTIFY inputsChanged)
    Q_PROPERTY(QQmlComponent *emptyStatus READ emptyStatus WRITE setEmptyStatus NOTIFY inputsChanged)
    // The no-results state; the kit's own when not given.
    Q_PROPERTY(QQmlComponent *noResultsStatus READ noResultsStatus WRITE setNoResultsStatus NOTIFY inputsChanged)
    Q_PROPERTY(bool loaded READ loaded NOTIFY loadedChanged)
    Q_PROPERTY(Slot slot READ slot NOTIFY slotChanged)
    Q_PROPERTY(QQmlListProperty<QObject> content READ content)
    Q_PROPERTY(QQuickItem *contentItem READ contentItem CONSTANT)
    Q_CLASSINFO("DefaultProperty", "content")
public:
    enum Slot { None, Empty, NoResults, Content };
    Q_ENUM(Slot)
    static constexpr int kInDuration = 300;
    static constexpr int kOutDuration = 150;

    explicit NullStatusSwitcher(QQuickItem *parent = nullptr);
    ~NullStatusSwitcher() override;

    bool loading() const { return _loading; }
    void setLoading(bool loading);
    bool empty() const { return _empty; }
    void setEmpty(bool empty);
    bool searching() const { return _searching; }
    void setSearching(bool searching);
    QQmlComponent *emptyStatus() const { return _emptyStatus; }
    void setEmptyStatus(QQmlComponent *component);
    QQmlComponent *noResultsStatus() const { return _noResultsStatus; }
    void setNoResultsStatus(QQmlComponent *component);
    bool loaded() const { return _loaded; }
    Slot slot() const { return _slot; }
    QQmlListProperty<QObject> content();
    QQuickItem *contentItem() const { return _content; }

    // The slot for the flags once loaded.
    static Slot slotFor(bool empty, bool searching);
    // The view of a slot now on screen (entering, shown or leaving), or nullptr.
    QQuickItem *viewOf(Slot slot) const;

Q_SIGNALS:
    void inputsChanged();
    void loadedChanged();
    void slotChanged();

protected:
    void componentComplete() override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    struct View;
    void update();
    void show(Slot slot, bool animate);
    QQuickItem *makeView(Slot slot);
    void pose(View &view);

    bool _loading = false, _empty = false, _searching = false;
    bool _loaded = false;
    Slot _slot = None;
    QPointer<QQmlComponent> _emptyStatus, _noResultsStatus;
    QQmlComponent *_defaultNoResults = nullptr;
    QQuickItem *_content;
    QList<View *> _views;
};
