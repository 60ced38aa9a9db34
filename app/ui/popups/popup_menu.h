#pragma once
// The kit's popup menu in the scene: CommonPopupMenu draws the levels of a
// menu (PopupMenuState) as cards of rows, a sub-level unfolding from its
// row over the level beneath (which shrinks and dims), and reacts to the
// pointer through MenuRowPress: a press may start on one row and slide over
// others, or be the anchor's press carried in from the popup route; the
// row under the finger at release fires, a held level row opens after
// 400 ms. By the keyboard the menu holds its route's focus from the start,
// with no row chosen: Down (or Tab) goes to the first row, Up (or
// Shift+Tab) to the last, on from there; Space and Enter fire the focused
// row only, Escape closes. A focused row shows the ink highlight and the
// kit's focus ring while the focus moves by keys. PopupMenuCard is the
// surface under one level; PopupMenuRow one row.
//
//   auto *menu = new CommonPopupMenu(route->host());
//   menu->setMenuItems({{.label = "Rename", .onPressed = rename}});

#include "ui/glass/liquid_glass_geometry.h"
#include "ui/glass/liquid_glass_style.h"
#include "ui/navigation/navigator.h"
#include "ui/popups/popup_menu_model.h"
#include "ui/popups/popup_menu_state.h"

#include <QJSValue>
#include <QQmlComponent>
#include <QPointer>
#include <QQuickItem>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

class CommonPopupRoute;
class ElasticPress;
class EmojiText;
class GlyphIcon;
class LiquidGlass;
class OutlineClip;
class PopupSurfacePainter;
class PopupMenuMark;

// The surface under one level: a flat card with its shadows (or a glass
// pane with its rim), growing out of a row band, dimmed while covered; its
// content is clipped to the visible card's rounded outline, and pointers
// outside the card miss. With glass the content lies in the pane's content,
// so the pane's backdrop never holds the rows drawn over it.
class PopupMenuCard : public QQuickItem {
    Q_OBJECT
public:
    explicit PopupMenuCard(QQuickItem *parent = nullptr);

    struct Values {
        double grow = 1;
        std::optional<std::pair<double, double>> rowBand; // height, top
        QList<BoxShadow> shadows;
        QColor fill;
        QColor dim = Qt::transparent;
        std::optional<LiquidGlassStyle> glass;
        std::optional<LiquidGlassRim> rim;
        bool bare = false;
    };
    void setValues(const Values &values);
    const Values &values() const { return _values; }
    QQuickItem *contentItem() const { return _content; }
    MenuCardShape shape() const { return {size(), _values.rowBand, _values.grow}; }
    bool contains(const QPointF &point) const override;
    LiquidGlass *glassPane() const { return _glass; }
    PopupSurfacePainter *surface() const { return _surface; }
    OutlineClip *contentClip() const { return _clip; }

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    void apply();
    void placeContent(bool inPane);
    Values _values;
    PopupSurfacePainter *_surface;
    LiquidGlass *_glass = nullptr;
    OutlineClip *_clip;
    QQuickItem *_content;
    PopupSurfacePainter *_dim;
};

// Makes menu rows answer assistive technology for themselves (once).
void installPopupMenuRowAccessible();

class PopupMenuRow : public QQuickItem {
    Q_OBJECT
    Q_PROPERTY(QString label READ label CONSTANT)
    Q_PROPERTY(bool highlighted READ highlighted NOTIFY highlightChanged)
    Q_PROPERTY(bool focusShown READ focusShown NOTIFY focusShownChanged)
    Q_PROPERTY(bool live READ live CONSTANT)
    Q_PROPERTY(int index READ index CONSTANT)
public:
    PopupMenuRow(const CommonPopupMenuItem &item, MenuRow tag, QQuickItem *parent);

    QString label() const { return _label; }
    int index() const { return _tag.index; }
    bool live() const { return bool(_tag.handler); }
    const MenuRow &tag() const { return _tag; }
    bool highlighted() const { return _highlighted; }
    void setHighlighted(bool on);
    // Whether the row draws its focus (it holds the focus, moved by keys).
    bool focusShown() const;
    // The colour of the focus ring as the row draws it now.
    QColor focusRingColor() const;
    bool checked() const { return _checkState.value_or(false); }
    // The item's check state, when it has one.
    std::optional<bool> checkState() const { return _checkState; }
    bool destructive() const { return _destructive; }
    QColor labelColor() const { return _color; }
    EmojiText *labelItem() const { return _text; }
    double naturalWidth() const;
    // Turns the chevron (turns, 0..1).
    void setArrowTurns(double turns);
    void setHoldable(bool holdable) { _tag.holdable = holdable; }
    // A row of a covered level is hidden from assistive technology.
    void setHiddenFromAccessibility(bool hidden);
    // Runs the row's handler (keyboard and assistive activation).
    void activate();
    // Reads the colours and the font of the theme where the row stands
    // (again after the theme changed).
    void restyle();

Q_SIGNALS:
    void highlightChanged();
    void focusShownChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void keyPressEvent(QKeyEvent *event) override;
    void hoverEnterEvent(QHoverEvent *event) override;
    void hoverLeaveEvent(QHoverEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void layoutRow();
    void updateFocusShown();
    QString _label;
    MenuRow _tag;
    std::optional<bool> _checkState;
    bool _destructive = false;
    bool _highlighted = false;
    bool _hovered = false;
    bool _focusShown = false;
    // A row with nothing to do shows its colour faded.
    bool _faded = false;
    QColor _color;
    GlyphIcon *_icon = nullptr;
    EmojiText *_text;
    PopupMenuMark *_mark = nullptr;
};

class CommonPopupMenu;

// The rows' hit box: follows the pointer over every level (without taking
// it from the levels' scrolling) and drives the menu's row press.
class PopupMenuHost : public QQuickItem {
    Q_OBJECT
public:
    explicit PopupMenuHost(CommonPopupMenu *menu, QQuickItem *parent);

public Q_SLOTS:
    // A level began to scroll: the row press gives way.
    void levelDragged();

protected:
    bool childMouseEventFilter(QQuickItem *item, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseUngrabEvent() override;
    void touchEvent(QTouchEvent *event) override;

private:
    // Whether the event was the host's to keep.
    bool handle(QEvent *event);
    void reject();
    CommonPopupMenu *_menu;
    std::optional<int> _tracked;
    bool _coveredTap = false;
};

class CommonPopupMenu : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QJSValue items READ itemsValue WRITE setItemsValue NOTIFY itemsChanged)
    Q_PROPERTY(int levelCount READ levelCount NOTIFY levelsChanged)
    // The highlighted row of the top level (-1: its header; -2: none).
    Q_PROPERTY(int pressedRow READ pressedRow NOTIFY pressedChanged)
    // The row of the top level that holds the keyboard focus (-1: its
    // header; -2: none).
    Q_PROPERTY(int focusedRow READ focusedRow NOTIFY focusedRowChanged)
    // Selection clicks played so far.
    Q_PROPERTY(int clicks READ clicks NOTIFY pressedChanged)
public:
    explicit CommonPopupMenu(QQuickItem *parent = nullptr);
    ~CommonPopupMenu() override;

    QJSValue itemsValue() const { return _itemsValue; }
    void setItemsValue(const QJSValue &items);
    void setMenuItems(std::vector<CommonPopupMenuItem> items);

    PopupMenuState &state() { return *_state; }
    int levelCount() const { return int(_levels.size()); }
    int pressedRow() const;
    int clicks() const { return _clicks; }
    int focusedRow() const;
    MenuRowPress &press() { return *_press; }
    // Fires row `row` of the top level as its keyboard activation does
    // (opens its level, or picks it); false for a disabled or missing row.
    Q_INVOKABLE bool activateRow(int row);

    // The rows of level `level` (the header first on a sub-level).
    QList<PopupMenuRow *> rowsOf(int level) const;
    PopupMenuCard *cardOf(int level) const;
    QQuickItem *flickableOf(int level) const;
    // The row under a scene position, undoing the elastic press; none for
    // covered levels and the sub-items of a folding level.
    const MenuRow *rowAt(QPointF scenePosition) const;
    QQuickItem *rowsBox() const;

Q_SIGNALS:
    void itemsChanged();
    void levelsChanged();
    void pressedChanged();
    void focusedRowChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData &data) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    friend class PopupMenuHost;
    struct LevelItems {
        PopupMenuCard *card = nullptr;
        QQuickItem *flick = nullptr;
        QQuickItem *column = nullptr;
        PopupMenuRow *header = nullptr;
        QQuickItem *block = nullptr; // divider and sub-item rows of a sub-level
        QQuickItem *divider = nullptr;
        QList<PopupMenuRow *> rows;
        double naturalWidth = 0, naturalHeight = 0;
    };
    void rebuild();
    // The rows and dividers in the colours of the theme now.
    void restyle();
    // Built again when the rows' font or text scale is no longer the one
    // they were built with.
    void refont();
    std::pair<QFont, double> fontNow() const;
    void updateLooks();
    void updateHighlight();
    void connectRoute();
    void pushFrom(int level, int row);
    void select(std::function<void()> onPressed);
    void revealChecked();
    // The top level's rows that take the focus, in order (its header first).
    QList<PopupMenuRow *> focusStops() const;
    // Moves the focus to the next (or previous) row; from none to the first
    // (or the last).
    void moveFocus(bool forward);
    void focusRow(PopupMenuRow *row);
    // Scrolls the row's level so that the row shows whole.
    void bringIntoView(PopupMenuRow *row);
    void rowFocusChanged(PopupMenuRow *row);
    QQuickItem *makeFlickable(QQuickItem *parent);
    double textScale() const;

    QJSValue _itemsValue;
    std::unique_ptr<PopupMenuState> _state;
    std::unique_ptr<MenuRowPress> _press;
    // Follow the theme (gone before the menu leaves its parent in
    // QQuickItem's destructor, when the menu is no longer whole).
    QList<class ScopeTracker *> _themeTrackers;
    std::pair<QFont, double> _builtWith;
    std::vector<MenuLevel> _levels;
    std::vector<LevelItems> _levelItems;
    ElasticPress *_elastic;
    PopupMenuHost *_host;
    QTimer _hold;
    int _holdIndex = 0;
    int _clicks = 0;
    QPointer<CommonPopupRoute> _route;
    std::unique_ptr<PopEntry> _guard;
    bool _revealed = false;
    std::unique_ptr<QQmlComponent> _flickComponent;
};
