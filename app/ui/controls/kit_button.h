#pragma once
// KitButton: the toolkit button of the kit, in four kinds (filled,
// outlined, text, icon). It resolves its style from the button themes above
// it (button_themes.h) and its own overrides, paints its background,
// overlay, border and keyboard focus ring (or a glass pane behind its
// content), and centres its content item inside its insets. The content
// reads the resolved colours and icon values:
//
//   KitButton { id: b; kind: KitButton.Filled; onClicked: save()
//       contentItem: Row { GlyphIcon { glyph: "info"; size: b.iconSize; fill: b.iconFill; color: b.iconColor }
//                          EmojiText { text: b.text; color: b.foreground } } }
//
// `enabled: false` stands for a button without a handler.

#include "ui/controls/button_style.h"
#include "ui/inherited_scope.h"

#include <QColor>
#include <QPointer>
#include <QQuickItem>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

class LiquidGlass;

class KitButton : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Kind kind READ kind WRITE setKind NOTIFY styleChanged)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(bool selected READ selected WRITE setSelected NOTIFY stateChanged)
    Q_PROPERTY(QQuickItem *contentItem READ contentItem WRITE setContentItem NOTIFY contentItemChanged)
    // Overrides (unset: invalid colour, negative number).
    Q_PROPERTY(QColor backgroundColor READ backgroundColor WRITE setBackgroundColor NOTIFY styleChanged)
    Q_PROPERTY(QColor foregroundColor READ foregroundColor WRITE setForegroundColor NOTIFY styleChanged)
    Q_PROPERTY(QColor iconColorOverride READ iconColorOverride WRITE setIconColorOverride NOTIFY styleChanged)
    Q_PROPERTY(QColor focusRingColor READ focusRingColor WRITE setFocusRingColor NOTIFY styleChanged)
    // Disabled looks like enabled (an inert card).
    Q_PROPERTY(bool keepEnabledColors READ keepEnabledColors WRITE setKeepEnabledColors NOTIFY styleChanged)
    Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY styleChanged)
    // The bottom corners' radius, when it differs from the top's (below 0:
    // the radius); a row lifted in its list rounds its ends apart.
    Q_PROPERTY(double bottomRadius READ bottomRadius WRITE setBottomRadius NOTIFY styleChanged)
    Q_PROPERTY(double iconSizeOverride READ iconSizeOverride WRITE setIconSizeOverride NOTIFY styleChanged)
    Q_PROPERTY(double leftInset READ leftInset WRITE setLeftInset NOTIFY styleChanged)
    Q_PROPERTY(double topInset READ topInset WRITE setTopInset NOTIFY styleChanged)
    Q_PROPERTY(double rightInset READ rightInset WRITE setRightInset NOTIFY styleChanged)
    Q_PROPERTY(double bottomInset READ bottomInset WRITE setBottomInset NOTIFY styleChanged)
    // The overlay while focused (an ink area's focus colour).
    Q_PROPERTY(QColor focusColor READ focusColor WRITE setFocusColor NOTIFY styleChanged)
    // The ink of the overlays (unset: the kind's own): none while pressed,
    // 0.1 of it while focused, 0.08 while hovered.
    Q_PROPERTY(QColor overlayColor READ overlayColor WRITE setOverlayColor NOTIFY styleChanged)
    // The background's alpha is multiplied by this while pressed (enabled only).
    Q_PROPERTY(double pressedOpacity READ pressedOpacity WRITE setPressedOpacity NOTIFY styleChanged)
    // A fixed square visual size with a shrink-wrapped tap target (below 0: unset).
    Q_PROPERTY(double fixedSide READ fixedSide WRITE setFixedSide NOTIFY styleChanged)
    // A minimum visual size of no width and this height, with a
    // shrink-wrapped tap target, instead of the kind's (below 0: unset).
    Q_PROPERTY(double minimumHeight READ minimumHeight WRITE setMinimumHeight NOTIFY styleChanged)
    // The content takes the whole area inside the insets (cards) instead of
    // its implicit size, centred; the surface is the whole item (no padded
    // tap target).
    Q_PROPERTY(bool fillContent READ fillContent WRITE setFillContent NOTIFY styleChanged)
    // The focus ring always inside the edge (cards).
    Q_PROPERTY(bool ringInside READ ringInside WRITE setRingInside NOTIFY styleChanged)
    // The focus ring always standing off the edge, on what lies around the
    // button (a pill whose own fill is drawn under it, which a ring inside
    // would not stand out from all along).
    Q_PROPERTY(bool ringOutside READ ringOutside WRITE setRingOutside NOTIFY styleChanged)
    // The colours of the fill the button lies on when it draws none itself
    // (a pill's gradient, by its ends): a ring standing off the edge stands
    // out from them as well as from the surface around the button.
    Q_PROPERTY(QVariantList ringBeside READ ringBeside WRITE setRingBeside NOTIFY styleChanged)
    // How far the button reaches above and below the part of it that shows
    // (a row's card runs on under its row's clip to hide its corners there):
    // the inside ring keeps to the shown part, square where it is cut.
    Q_PROPERTY(double ringTopCut READ ringTopCut WRITE setRingTopCut NOTIFY styleChanged)
    Q_PROPERTY(double ringBottomCut READ ringBottomCut WRITE setRingBottomCut NOTIFY styleChanged)
    // A band of `outlineWidth` along the inside of the button's own outline
    // (its continuous corners), in `outlineColor`: a selected card's mark.
    // None at width 0.
    Q_PROPERTY(QColor outlineColor READ outlineColor WRITE setOutlineColor NOTIFY styleChanged)
    Q_PROPERTY(double outlineWidth READ outlineWidth WRITE setOutlineWidth NOTIFY styleChanged)
    // Resolved for the current states.
    Q_PROPERTY(QColor background READ background NOTIFY resolvedChanged)
    Q_PROPERTY(QColor foreground READ foreground NOTIFY resolvedChanged)
    Q_PROPERTY(QColor iconColor READ iconColor NOTIFY resolvedChanged)
    Q_PROPERTY(QColor overlay READ overlay NOTIFY resolvedChanged)
    Q_PROPERTY(double iconSize READ iconSize NOTIFY resolvedChanged)
    Q_PROPERTY(double iconFill READ iconFill NOTIFY resolvedChanged)
    Q_PROPERTY(bool hovered READ hovered NOTIFY stateChanged)
    Q_PROPERTY(bool down READ down NOTIFY stateChanged)
    // Focused after keyboard navigation: the ring shows.
    Q_PROPERTY(bool visualFocus READ visualFocus NOTIFY stateChanged)
    Q_PROPERTY(bool glassPane READ hasGlassPane NOTIFY resolvedChanged)
    // The width the content may take (inside the insets) at the current size.
    Q_PROPERTY(double availableWidth READ availableWidth NOTIFY availableWidthChanged)
public:
    enum Kind { Filled, Outlined, Text, Icon };
    Q_ENUM(Kind)

    explicit KitButton(QQuickItem *parent = nullptr);
    ~KitButton() override;

    Kind kind() const { return _kind; }
    void setKind(Kind kind);
    QString text() const { return _text; }
    void setText(const QString &text);
    bool selected() const { return _selected; }
    void setSelected(bool selected);
    QQuickItem *contentItem() const { return _content; }
    void setContentItem(QQuickItem *item);

    QColor backgroundColor() const { return _backgroundColor; }
    void setBackgroundColor(const QColor &c);
    QColor foregroundColor() const { return _foregroundColor; }
    void setForegroundColor(const QColor &c);
    QColor iconColorOverride() const { return _iconColor; }
    void setIconColorOverride(const QColor &c);
    QColor focusRingColor() const { return _ringColor; }
    void setFocusRingColor(const QColor &c);
    bool keepEnabledColors() const { return _keepEnabledColors; }
    void setKeepEnabledColors(bool keep);
    double radius() const { return _radius; }
    double bottomRadius() const { return _bottomRadius; }
    void setBottomRadius(double radius);
    void setRadius(double r);
    double iconSizeOverride() const { return _iconSize; }
    void setIconSizeOverride(double s);
    double leftInset() const { return _insets[0]; }
    void setLeftInset(double v) { setInset(0, v); }
    double topInset() const { return _insets[1]; }
    void setTopInset(double v) { setInset(1, v); }
    double rightInset() const { return _insets[2]; }
    void setRightInset(double v) { setInset(2, v); }
    double bottomInset() const { return _insets[3]; }
    void setBottomInset(double v) { setInset(3, v); }
    QColor focusColor() const { return _focusColor; }
    void setFocusColor(const QColor &c);
    QColor overlayColor() const { return _overlayColor; }
    void setOverlayColor(const QColor &c);
    double pressedOpacity() const { return _pressedOpacity; }
    void setPressedOpacity(double opacity);
    double fixedSide() const { return _fixedSide; }
    double minimumHeight() const { return _minimumHeight; }
    void setMinimumHeight(double height);
    void setFixedSide(double side);
    bool fillContent() const { return _fillContent; }
    void setFillContent(bool fill);
    bool ringInside() const { return _ringInside; }
    void setRingInside(bool inside);
    bool ringOutside() const { return _ringOutside; }
    void setRingOutside(bool outside);
    QVariantList ringBeside() const;
    void setRingBeside(const QVariantList &colours);
    double ringTopCut() const { return _ringCut[0]; }
    void setRingTopCut(double cut);
    double ringBottomCut() const { return _ringCut[1]; }
    void setRingBottomCut(double cut);
    QColor outlineColor() const { return _outlineColor; }
    void setOutlineColor(const QColor &c);
    double outlineWidth() const { return _outlineWidth; }
    void setOutlineWidth(double width);

    const ResolvedButtonStyle &resolved() const { return _resolved; }
    ButtonStates states() const;
    QColor background() const { return _resolved.background; }
    QColor foreground() const { return _resolved.foreground; }
    QColor iconColor() const { return _resolved.iconColor; }
    QColor overlay() const { return _resolved.overlay; }
    double iconSize() const { return _resolved.iconSize; }
    double iconFill() const { return _resolved.iconFill; }
    bool hovered() const { return _hovered; }
    bool down() const { return _down; }
    bool visualFocus() const;
    bool hasGlassPane() const { return _pane != nullptr; }
    double availableWidth() const { return _availableWidth; }
    LiquidGlass *glassPane() const { return _pane; }
    // The visual rectangle (the tap target may be larger).
    QRectF visualRect() const;
    // The visual size the content and style ask for.
    QSizeF naturalSize() const;

    // The style before the states: themes, overrides, defaults.
    ButtonStyle style() const;

    // Assistive technology's press (Qt Quick calls it for the press action of
    // an item it reads as a button): a click, as a tap or Space gives, while
    // the button is enabled.
    Q_INVOKABLE void accessiblePressAction();

Q_SIGNALS:
    void clicked();
    void textChanged();
    void stateChanged();
    void styleChanged();
    void resolvedChanged();
    void contentItemChanged();
    void availableWidthChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData &data) override;
    void updatePolish() override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseUngrabEvent() override;
    void hoverEnterEvent(QHoverEvent *event) override;
    void hoverLeaveEvent(QHoverEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void placeContent();
    void setInset(int side, double value);
    void setDown(bool down);
    void restyle();
    void reresolve();
    void relayout();

    Kind _kind = Filled;
    QString _text;
    bool _selected = false;
    QPointer<QQuickItem> _content;
    QColor _backgroundColor, _foregroundColor, _iconColor, _ringColor, _focusColor, _overlayColor;
    double _pressedOpacity = 1;
    double _fixedSide = -1;
    double _minimumHeight = -1;
    bool _keepEnabledColors = false;
    bool _ringInside = false;
    bool _ringOutside = false;
    double _ringCut[2] = {0, 0};
    QList<QColor> _ringBeside;
    QColor _outlineColor = Qt::transparent;
    double _outlineWidth = 0;
    bool _fillContent = false;
    double _radius = -1;
    double _bottomRadius = -1;
    double _iconSize = -1;
    double _insets[4] = {-1, -1, -1, -1};

    ButtonStyle _style;
    ResolvedButtonStyle _resolved;
    bool _hovered = false;
    bool _down = false;
    bool _keyDown = false;
    LiquidGlass *_pane = nullptr;
    double _availableWidth = 0;
    QList<ScopeTracker *> _trackers;
};
