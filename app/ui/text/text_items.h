#pragma once
// Text items of the kit that need more than a plain Text:
//  - EmojiText: one line, ellipsis; emoji runs in the colour emoji family.
//  - TooltipText: text that gets a tooltip with the whole string only when
//    it does not fit its lines at the width it is given (asked of the app's
//    Measure); the tooltip prefers to sit above the text, shows on hover and
//    on long press and is dismissed by a tap. A tap still reaches what the
//    text stands on (a row's card); a long press does not. With `emojiRuns`
//    it draws emoji as EmojiText does.
//  - TooltipLabel: a TooltipText of at most two lines.
//  - TooltipBubble: the kit's one tooltip look, shown by TooltipText and
//    placed by controls that carry a tooltip of their own.
//
//   EmojiText { text: "Tokyo 🇯🇵 01"; font.pixelSize: 15; width: 120 }
//   TooltipLabel { text: profile.name; width: 160 }

#include "ui/surfaces/surface_item.h"
#include "ui/text/small_effects.h"
#include "ui/text/text_style.h"

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QQuickWindow>
#include <QTextLayout>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <optional>

// Paints a text in a font, wrapped to `maxLines` (1: no wrapping) and cut
// with an ellipsis when it does not fit; with `emojiRuns` the emoji runs
// are shaped and drawn in the colour emoji family. Assistive technology
// reads it as static text named by its whole text.
class PaintedText : public QQuickPaintedItem {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(QFont font READ font WRITE setFont NOTIFY appearanceChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY appearanceChanged)
    Q_PROPERTY(int maxLines READ maxLines WRITE setMaxLines NOTIFY appearanceChanged)
    Q_PROPERTY(bool emojiRuns READ emojiRuns WRITE setEmojiRuns NOTIFY appearanceChanged)
    Q_PROPERTY(bool elided READ elided NOTIFY layoutChanged)
public:
    explicit PaintedText(QQuickItem *parent = nullptr);

    QString text() const { return _text; }
    void setText(const QString &text);
    QFont font() const { return _font; }
    void setFont(const QFont &font);
    QColor color() const { return _color; }
    void setColor(const QColor &color);
    int maxLines() const { return _maxLines; }
    void setMaxLines(int lines);
    bool emojiRuns() const { return _emojiRuns; }
    void setEmojiRuns(bool on);
    bool elided() const { return _elided; }

    struct Range {
        int start = 0, length = 0;
        QString family;
    };
    // The text as it is laid out (emoji runs as emojiShapingText gives
    // them), and family ranges over it (the emoji runs).
    QString layoutText() const;
    QList<Range> familyRanges() const;

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void textChanged();
    void appearanceChanged();
    void layoutChanged();

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    // Made by QML: laid out once its properties are all set.
    void componentComplete() override;
    void relayout();

private:
    // Lays `text` out at the width; returns whether it fit in maxLines.
    bool layOut(QTextLayout &layout, const QString &text, double width) const;
    // Gives the text to assistive technology.
    void nameForReaders();

    QString _text;
    QFont _font;
    QColor _color = Qt::black;
    int _maxLines = 1;
    bool _emojiRuns = false;
    bool _elided = false;
    QString _shown;
    // The name this item gave to assistive technology; none before the first.
    std::optional<QString> _readerName;
};

class EmojiText : public PaintedText {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit EmojiText(QQuickItem *parent = nullptr);
};

class ScopeTracker;

// The window's content area for tooltips (the content below the window's own
// title bar): a bubble placed beside an item that lies in it stays inside
// it, so that it never covers the caption buttons; the caption buttons' own
// tooltips, beside items outside it, may use the whole window.
//
//   TooltipArea { anchors.fill: parent; anchors.topMargin: 32; Navigator { root: true } }
class TooltipArea : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit TooltipArea(QQuickItem *parent = nullptr);
    ~TooltipArea() override;
    // The area of `window`, or null.
    static TooltipArea *of(const QQuickWindow *window);

protected:
    void itemChange(ItemChange change, const ItemChangeData &data) override;
};

// The kit's tooltip bubble: the theme's tooltip decoration (continuous
// corners of 4, grey #616161 in a light theme and white in a dark one, both
// at alpha 230) around the whole text, white on the grey and black on the
// white, in the theme's body family at 12, wrapped at `maxTextWidth`. It
// wears the theme of `owner` (by default of the place it stands in), so a
// bubble lifted into the window's content keeps its control's theme. It
// sizes itself; its first child is the text.
//
//   TooltipBubble { text: "Minimize"; visible: hover.hovered; y: parent.height + 4 }
class TooltipBubble : public Surface {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(double maxTextWidth READ maxTextWidth WRITE setMaxTextWidth NOTIFY textChanged)
    Q_PROPERTY(QQuickItem *owner READ owner WRITE setOwner NOTIFY ownerChanged)
    Q_PROPERTY(QColor textColor READ textColor NOTIFY appearanceChanged)
    Q_PROPERTY(QFont font READ font NOTIFY appearanceChanged)
public:
    explicit TooltipBubble(QQuickItem *parent = nullptr);

    QString text() const;
    void setText(const QString &text);
    double maxTextWidth() const { return _maxTextWidth; }
    void setMaxTextWidth(double width);
    QQuickItem *owner() const { return _owner; }
    void setOwner(QQuickItem *owner);
    QColor textColor() const;
    QFont font() const;
    // Stands above `anchor`, centred on it, when there is room in the
    // bubble's parent, else below it; kept inside the parent's width, and
    // inside the window's TooltipArea when `anchor` lies in it.
    Q_INVOKABLE void placeBeside(QQuickItem *anchor);

Q_SIGNALS:
    void textChanged();
    void ownerChanged();

private:
    void follow();
    void restyle();
    void resize();

    PaintedText *_label;
    double _maxTextWidth = 280;
    QPointer<QQuickItem> _owner;
    ScopeTracker *_tracker = nullptr;
    QList<QMetaObject::Connection> _scopeConnections;
};

class TooltipText : public PaintedText {
    Q_OBJECT
    QML_ELEMENT
    // Whether the text exceeds its lines at the current width (the tooltip is armed).
    Q_PROPERTY(bool overflowing READ overflowing NOTIFY overflowingChanged)
    Q_PROPERTY(bool tooltipShown READ tooltipShown NOTIFY tooltipShownChanged)
    // Off: the text never shows its tooltip and takes no pointer input
    // (hover and presses go to what it stands on). Apart from `enabled`,
    // which a disabled card above the text turns off too.
    Q_PROPERTY(bool tooltip READ tooltip WRITE setTooltip NOTIFY tooltipChanged)
public:
    explicit TooltipText(QQuickItem *parent = nullptr);
    ~TooltipText() override;

    bool tooltip() const { return _tooltip; }
    void setTooltip(bool tooltip);

    bool overflowing() const { return _overflowing; }
    bool tooltipShown() const { return _bubble != nullptr; }
    Q_INVOKABLE void showTooltip();
    Q_INVOKABLE void hideTooltip();
    // The bubble while shown (parented to the window's content item).
    QQuickItem *bubble() const { return _bubble; }

Q_SIGNALS:
    void overflowingChanged();
    void tooltipShownChanged();
    void tooltipChanged();

protected:
    void hoverEnterEvent(QHoverEvent *event) override;
    void hoverLeaveEvent(QHoverEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    // Follows a press it let through, in the window, to its end.
    bool eventFilter(QObject *watched, QEvent *event) override;
    void updatePolish() override;

private:
    void recheck();
    void endPress();
    bool _overflowing = false;
    bool _tooltip = true;
    QPointer<QQuickItem> _bubble;
    QTimer _longPress;
    bool _longPressed = false;
    // The long press has taken the pointer from the item under the text.
    bool _heldPress = false;
    // The window followed while a press lasts, and where the press began.
    QPointer<QQuickWindow> _pressWindow;
    QPointF _pressAt;
};

class TooltipLabel : public TooltipText {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit TooltipLabel(QQuickItem *parent = nullptr) : TooltipText(parent) { setMaxLines(2); }
};
