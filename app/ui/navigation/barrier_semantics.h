#pragma once
// What assistive technology reads of a modal route's barrier (the scrim
// around a sheet): an element named by the barrier's label, whose press
// does what a tap on the barrier does, with the hint of that tap as the
// description of its press action. It covers the barrier's area less its
// clip, the insets that the route's own content covers (a side sheet's
// panel on the right), so a reader never finds the barrier over the content.
// It takes no pointer events: a real tap still reaches the route.
//
// Route makes one for a labelled barrier (Route::barrierNode) and keeps its
// hint and clip (Route::setBarrierSemanticsOnTapHint, setBarrierSemanticsClip).
// Made as the route's child at z -1, so it lies below the route's content.

#include <QMarginsF>
#include <QQuickItem>
#include <QString>

#include <functional>

class BarrierSemantics : public QQuickItem {
    Q_OBJECT
public:
    // Fills `barrier` less the clip; `onTap` runs for a press from assistive technology.
    BarrierSemantics(QQuickItem *barrier, std::function<void()> onTap);

    QString label() const { return _label; }
    void setLabel(const QString &label);
    QString tapHint() const { return _tapHint; }
    void setTapHint(const QString &hint);
    QMarginsF clip() const { return _clip; }
    // Takes the new clip when it differs; answers whether it did.
    bool setClip(const QMarginsF &clip);

    // The press of assistive technology.
    void tap();

private:
    void layOut();

    std::function<void()> _onTap;
    QString _label;
    QString _tapHint;
    QMarginsF _clip;
};
