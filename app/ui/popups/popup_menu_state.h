#pragma once
// The levels of one popup menu over time: opening a level from a row
// (collapsed, then springing open), folding the top level back into its
// row, a header press that reverses a fold in mid-flight, and the back
// request that folds instead of closing while a sub-level shows. Runs on
// the kit's frame clock.
//
//   PopupMenuState menu(items);
//   menu.push(row, rowRect);        // a level unfolds from the row
//   menu.pop();                     // folds it back

#include "ui/motion/animation_controller.h"
#include "ui/popups/popup_menu_model.h"

#include <QObject>

#include <functional>

class PopupMenuState : public QObject {
    Q_OBJECT
public:
    explicit PopupMenuState(QObject *parent = nullptr);

    void setItems(std::vector<CommonPopupMenuItem> items);
    const std::vector<CommonPopupMenuItem> &items() const { return _items; }
    const std::vector<MenuStep> &steps() const { return _steps; }
    std::vector<MenuLevel> levels() const { return PopupMenuLevels::resolve(_items, _steps); }
    AnimationController *unfold() { return &_unfold; }
    bool folding() const { return _folding; }
    // The header chevron's turn (0..1 turns) and the sub-items' opacity.
    double arrowTurns() const;
    double itemsOpacity() const;

    // Opens the level of row `row` of the top level, at `rowRect` in the
    // menu's box (none without a layout).
    void push(int row, std::optional<QRectF> rowRect);
    void pop();
    void toggleTop();
    // A back request to the popup: refused (and the top level folded)
    // while more than one level shows.
    bool allowsBack();

    // Called when a fold ends on the header, with the row it came from.
    std::function<void(int)> onFoldEnded;
    // Called when a level opens (the popup hands the surface to the menu).
    std::function<void()> onUnfold;

Q_SIGNALS:
    void levelsChanged();

private:
    void unfoldTop();
    void springTo(const SpringDescription &spring, double target, std::function<void()> done);

    std::vector<CommonPopupMenuItem> _items;
    std::vector<MenuStep> _steps;
    AnimationController _unfold;
    bool _folding = false;
    bool _starting = false;
    std::function<void()> _done;
};
