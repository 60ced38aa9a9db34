#include "ui/text/text_items.h"

#include "ui/item_accessible.h"
#include "ui/theme/context_metrics.h"
#include "ui/surfaces/surface_item.h"
#include "ui/theme/theme_extensions.h"
#include "ui/theme/theme_scope.h"

#include <QGuiApplication>
#include <QHash>
#include <QLineF>
#include <QPainter>
#include <QPointer>
#include <QStyleHints>
#include <QQuickWindow>
#include <QTextBoundaryFinder>

#include <cmath>

namespace {
const QString kEllipsis = QStringLiteral("\u2026");
}

PaintedText::PaintedText(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void PaintedText::setText(const QString &text)
{
    if (text == _text)
        return;
    _text = text;
    relayout();
    nameForReaders();
    Q_EMIT textChanged();
}

void PaintedText::nameForReaders()
{
    // Screen readers read it as static text named by the whole text (also
    // where it is drawn cut), unless a name of its own was given.
    QObject *accessible = accessibleOf(this, !_text.isEmpty());
    if (!accessible)
        return;
    if (!_readerName) {
        accessible->setProperty("role", QVariant::fromValue(QAccessible::StaticText));
        _readerName = QString();
    }
    const QString name = accessible->property("name").toString();
    if (name.isEmpty() || name == *_readerName) {
        accessible->setProperty("name", _text);
        _readerName = _text;
    }
}

void PaintedText::setFont(const QFont &font)
{
    if (font == _font)
        return;
    _font = font;
    relayout();
    Q_EMIT appearanceChanged();
}

void PaintedText::setColor(const QColor &color)
{
    if (color == _color)
        return;
    _color = color;
    update();
    Q_EMIT appearanceChanged();
}

void PaintedText::setMaxLines(int lines)
{
    lines = std::max(lines, 1);
    if (lines == _maxLines)
        return;
    _maxLines = lines;
    relayout();
    Q_EMIT appearanceChanged();
}

void PaintedText::setEmojiRuns(bool on)
{
    if (on == _emojiRuns)
        return;
    _emojiRuns = on;
    relayout();
    Q_EMIT appearanceChanged();
}

QString PaintedText::layoutText() const
{
    if (!_emojiRuns)
        return _text;
    QString out;
    for (const EmojiRun &run : splitEmojiRuns(_text))
        out += run.emoji ? emojiShapingText(run.text) : run.text;
    return out;
}

QList<PaintedText::Range> PaintedText::familyRanges() const
{
    QList<Range> ranges;
    if (!_emojiRuns)
        return ranges;
    int at = 0;
    for (const EmojiRun &run : splitEmojiRuns(_text)) {
        const QString shaped = run.emoji ? emojiShapingText(run.text) : run.text;
        if (run.emoji)
            ranges.append({at, int(shaped.size()), emojiFontFamily()});
        at += int(shaped.size());
    }
    return ranges;
}

void PaintedText::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.width() != oldGeometry.width())
        relayout();
}

bool PaintedText::layOut(QTextLayout &layout, const QString &text, double width) const
{
    // QTextLayout breaks lines only at U+2028: a text of several lines keeps
    // its own line breaks (one for one, so the ranges below stay in place).
    QString shown = text;
    if (_maxLines > 1)
        shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
    layout.setText(shown);
    layout.setFont(_font);
    QTextOption option;
    option.setWrapMode(_maxLines > 1 ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    layout.setTextOption(option);
    QList<QTextLayout::FormatRange> formats;
    for (const Range &r : familyRanges()) {
        if (r.start >= text.size())
            continue;
        QTextLayout::FormatRange f;
        f.start = r.start;
        f.length = std::min<int>(r.length, int(text.size()) - r.start);
        f.format.setFontFamilies({r.family});
        formats.append(f);
    }
    layout.setFormats(formats);
    layout.beginLayout();
    double y = 0;
    bool fits = true;
    for (int lines = 0;; ++lines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        if (lines == _maxLines) {
            fits = false;
            break;
        }
        line.setLineWidth(width > 0 ? width : 1e6);
        line.setPosition({0, y});
        y += line.height();
        if (line.naturalTextWidth() > width + 0.01 && width > 0)
            fits = false;
    }
    layout.endLayout();
    return fits;
}

void PaintedText::componentComplete()
{
    QQuickPaintedItem::componentComplete();
    relayout();
}

void PaintedText::relayout()
{
    // While QML makes the item, its text, font and width come one by one:
    // componentComplete lays it out once with all of them.
    if (!isComponentComplete())
        return;
    const QString text = layoutText();
    QTextLayout natural;
    layOut(natural, text, 0);
    // The widest line's own width (the layout's box spans the whole line width).
    double naturalWidth = 0;
    for (int i = 0; i < natural.lineCount(); ++i)
        naturalWidth = std::max(naturalWidth, natural.lineAt(i).naturalTextWidth());
    // A new implicit size may resize this item through bindings (and lay it
    // out again inside this call): the width is read only afterwards.
    setImplicitWidth(std::ceil(naturalWidth));
    const double w = width();
    QTextLayout probe;
    const bool fits = layOut(probe, text, w);
    setImplicitHeight(probe.boundingRect().height());
    _shown = text;
    if (!fits && w > 0) {
        // The longest prefix (whole graphemes) that fits with the ellipsis.
        QList<int> cuts;
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
        for (int at = int(graphemes.toNextBoundary()); at > 0; at = int(graphemes.toNextBoundary()))
            cuts.append(at);
        int lo = 0, hi = int(cuts.size()) - 1, best = -1;
        while (lo <= hi) {
            const int mid = (lo + hi) / 2;
            QTextLayout attempt;
            if (layOut(attempt, text.left(cuts[mid]) + kEllipsis, w)) {
                best = mid;
                lo = mid + 1;
            } else {
                hi = mid - 1;
            }
        }
        _shown = (best >= 0 ? text.left(cuts[best]) : QString()) + kEllipsis;
    }
    const bool elided = !fits && w > 0;
    if (elided != _elided) {
        _elided = elided;
        Q_EMIT layoutChanged();
    }
    update();
}

void PaintedText::paint(QPainter *painter)
{
    QTextLayout layout;
    layOut(layout, _shown, width());
    painter->setPen(_color);
    layout.draw(painter, {0, 0});
}

EmojiText::EmojiText(QQuickItem *parent) : PaintedText(parent)
{
    setMaxLines(1);
    setEmojiRuns(true);
}

TooltipBubble::TooltipBubble(QQuickItem *parent) : Surface(parent), _label(new EmojiText(this))
{
    setRadius(AppShapes::tooltip);
    _label->setMaxLines(100);
    _label->setPosition({8, 4});
    connect(_label, &QQuickItem::implicitWidthChanged, this, &TooltipBubble::resize);
    connect(_label, &QQuickItem::implicitHeightChanged, this, &TooltipBubble::resize);
    follow();
}

QString TooltipBubble::text() const { return _label->text(); }

void TooltipBubble::setText(const QString &text)
{
    if (text == _label->text())
        return;
    _label->setText(text);
    resize();
    Q_EMIT textChanged();
}

void TooltipBubble::setMaxTextWidth(double width)
{
    if (width == _maxTextWidth)
        return;
    _maxTextWidth = width;
    resize();
    Q_EMIT textChanged();
}

void TooltipBubble::setOwner(QQuickItem *owner)
{
    if (owner == _owner)
        return;
    _owner = owner;
    follow();
    Q_EMIT ownerChanged();
}

QColor TooltipBubble::textColor() const { return _label->color(); }

QFont TooltipBubble::font() const { return _label->font(); }

namespace {
QHash<const QQuickWindow *, QPointer<TooltipArea>> &tooltipAreas()
{
    static QHash<const QQuickWindow *, QPointer<TooltipArea>> areas;
    return areas;
}

// Drops `area`, and areas gone, from the windows' areas.
void forgetTooltipArea(const TooltipArea *area)
{
    for (auto it = tooltipAreas().begin(); it != tooltipAreas().end();)
        it = (it.value() == area || !it.value()) ? tooltipAreas().erase(it) : std::next(it);
}
} // namespace

TooltipArea::TooltipArea(QQuickItem *parent) : QQuickItem(parent) {}

TooltipArea::~TooltipArea() { forgetTooltipArea(this); }

TooltipArea *TooltipArea::of(const QQuickWindow *window) { return window ? tooltipAreas().value(window) : nullptr; }

void TooltipArea::itemChange(ItemChange change, const ItemChangeData &data)
{
    QQuickItem::itemChange(change, data);
    if (change != ItemSceneChange)
        return;
    forgetTooltipArea(this);
    if (data.window)
        tooltipAreas().insert(data.window, this);
}

void TooltipBubble::placeBeside(QQuickItem *anchor)
{
    QQuickItem *place = parentItem();
    if (!anchor || !place)
        return;
    QRectF bounds(0, 0, place->width(), place->height());
    // Inside the content area when the anchor lies in it (whatever holds
    // it: a page, a sheet, a popup over the content).
    if (const TooltipArea *area = TooltipArea::of(window())) {
        const QRectF inPlace = area->mapRectToItem(place, QRectF(0, 0, area->width(), area->height()));
        const QRectF anchorBox = anchor->mapRectToItem(place, QRectF(0, 0, anchor->width(), anchor->height()));
        if (inPlace.intersects(anchorBox))
            bounds = bounds.intersected(inPlace);
    }
    const QPointF topLeft = anchor->mapToItem(place, QPointF(0, 0));
    double y = topLeft.y() - height() - 4;
    if (y < bounds.top())
        y = topLeft.y() + anchor->height() + 4;
    const double x = std::clamp(topLeft.x() + (anchor->width() - width()) / 2, bounds.left(),
                                std::max(bounds.left(), bounds.right() - width()));
    setPosition({x, y});
}

// Listens to the theme of the owner (or of this bubble's own place).
void TooltipBubble::follow()
{
    delete _tracker;
    _tracker = new ScopeTracker(_owner ? _owner.data() : this, &isScope<ThemeScope>, this);
    const auto rebind = [this] {
        for (const QMetaObject::Connection &c : std::as_const(_scopeConnections))
            disconnect(c);
        _scopeConnections.clear();
        if (auto *scope = _tracker->scopeAs<ThemeScope>()) {
            _scopeConnections << connect(scope, &ThemeScope::schemeChanged, this, &TooltipBubble::restyle)
                              << connect(scope, &ThemeScope::textThemeChanged, this, &TooltipBubble::restyle)
                              << connect(scope, &ThemeScope::textScaleChanged, this, &TooltipBubble::restyle);
        }
        restyle();
    };
    connect(_tracker, &ScopeTracker::scopeChanged, this, rebind);
    rebind();
}

void TooltipBubble::restyle()
{
    const ThemeScope *scope = _tracker->scopeAs<ThemeScope>();
    const ColorScheme &scheme = scope ? scope->scheme() : ThemeScope::defaultScheme();
    setColor(QColor::fromRgba(AppShapes::tooltipColor(scheme)));
    _label->setColor(QColor::fromRgba(AppShapes::tooltipTextColor(scheme)));
    QFont font = scope ? scope->slotFont(AppTextStyle::subheadline)
                       : AppTextStyle::of(TextTheme{}, AppTextStyle::subheadline).toFont();
    font.setPixelSize(int(std::lround(12 * (scope ? scope->textScale() : 1.0))));
    _label->setFont(font);
    resize();
    Q_EMIT appearanceChanged();
}

void TooltipBubble::resize()
{
    const double w = std::min(_label->implicitWidth(), std::max(_maxTextWidth, 1.0));
    if (_label->width() != w)
        _label->setWidth(w);
    _label->setHeight(_label->implicitHeight());
    setImplicitSize(w + 16, _label->implicitHeight() + 8);
}

TooltipText::TooltipText(QQuickItem *parent) : PaintedText(parent)
{
    setAcceptHoverEvents(true);
    setAcceptedMouseButtons(Qt::LeftButton);
    _longPress.setSingleShot(true);
    _longPress.setInterval(500);
    connect(&_longPress, &QTimer::timeout, this, [this] {
        _longPressed = true;
        showTooltip();
    });
    connect(this, &PaintedText::textChanged, this, &QQuickItem::polish);
    connect(this, &PaintedText::appearanceChanged, this, &QQuickItem::polish);
    connect(this, &QQuickItem::widthChanged, this, &QQuickItem::polish);
}

TooltipText::~TooltipText()
{
    endPress();
    hideTooltip();
}

void TooltipText::updatePolish() { recheck(); }

void TooltipText::setTooltip(bool tooltip)
{
    if (_tooltip == tooltip)
        return;
    _tooltip = tooltip;
    setAcceptHoverEvents(tooltip);
    setAcceptedMouseButtons(tooltip ? Qt::LeftButton : Qt::NoButton);
    if (!tooltip) {
        endPress();
        hideTooltip();
    }
    Q_EMIT tooltipChanged();
}

void TooltipText::recheck()
{
    bool over = false;
    if (width() > 0 && !text().isEmpty()) {
        std::shared_ptr<Measure> measure = MeasureScope::of(this);
        if (!measure)
            measure = std::make_shared<Measure>(TextTheme{}, 1.0);
        // The style the font was made from: the font is at the text scale
        // already, which the measure applies again.
        const QFont f = font();
        const QStringList families = f.families().isEmpty() ? QStringList{f.family()} : f.families();
        TextStyle style;
        style.family = families.value(0);
        style.fallback = families.mid(1);
        if (emojiRuns())
            style.fallback.prepend(emojiFontFamily());
        const double pixels = f.pixelSize() > 0 ? f.pixelSize() : QFontInfo(f).pixelSize();
        style.size = pixels / std::max(measure->textScale(), 0.01);
        style.weight = f.weight();
        over = tooltipNeeded(*measure, layoutText(), style, maxLines(), width());
    }
    if (over != _overflowing) {
        _overflowing = over;
        if (!over)
            hideTooltip();
        Q_EMIT overflowingChanged();
    }
}

void TooltipText::showTooltip()
{
    if (!_tooltip || !_overflowing || _bubble || !window())
        return;
    QQuickItem *overlay = window()->contentItem();
    auto *bubble = new TooltipBubble;
    bubble->setOwner(this);
    bubble->setMaxTextWidth(std::max(width(), 200.0));
    bubble->setText(text());
    bubble->setParent(overlay);
    bubble->setParentItem(overlay);
    bubble->setZ(1e6);
    bubble->placeBeside(this);
    _bubble = bubble;
    Q_EMIT tooltipShownChanged();
}

void TooltipText::hideTooltip()
{
    if (!_bubble)
        return;
    QQuickItem *bubble = _bubble;
    _bubble = nullptr;
    bubble->setParentItem(nullptr);
    bubble->deleteLater();
    Q_EMIT tooltipShownChanged();
}

// Hover passes on to what the text stands on (a row keeps its hover look).
void TooltipText::hoverEnterEvent(QHoverEvent *event)
{
    showTooltip();
    event->ignore();
}

void TooltipText::hoverLeaveEvent(QHoverEvent *event)
{
    hideTooltip();
    event->ignore();
}

// The press goes on to what the text stands on, so that a tap on the text
// of a row taps the row; the text follows the press in its window to tell a
// tap (which dismisses the tooltip) from a long press (which shows it and
// takes the pointer, so the row under it is not tapped on release).
void TooltipText::mousePressEvent(QMouseEvent *event)
{
    endPress();
    _longPressed = false;
    _heldPress = false;
    if (_overflowing && window()) {
        _pressWindow = window();
        _pressWindow->installEventFilter(this);
        _pressAt = event->scenePosition();
        _longPress.start();
    }
    event->ignore();
}

void TooltipText::mouseReleaseEvent(QMouseEvent *event) { event->accept(); }

bool TooltipText::eventFilter(QObject *watched, QEvent *event)
{
    // Presses, moves and releases (of a mouse, a touch or a pen).
    if (watched != _pressWindow || !event->isPointerEvent() || event->type() == QEvent::Wheel
        || event->type() == QEvent::NativeGesture)
        return false;
    auto *pointer = static_cast<QPointerEvent *>(event);
    if (pointer->pointCount() == 0)
        return false;
    const QEventPoint &point = pointer->point(0);
    if (pointer->isBeginEvent() || event->type() == QEvent::TouchCancel) {
        endPress();
        return false;
    }
    if (_longPressed) {
        if (pointer->exclusiveGrabber(point) != this) {
            // Taken once, so that the row under the text does not see the
            // release as a tap. An item that takes the press over after that
            // (a list lifting its row by a press held still) keeps it: the
            // press is no longer the tooltip's, and neither is the tooltip.
            if (_heldPress) {
                hideTooltip();
                endPress();
                return false;
            }
            pointer->setExclusiveGrabber(point, this);
        }
        _heldPress = true;
    } else if (pointer->isUpdateEvent()) {
        const double drag = QLineF(point.scenePosition(), _pressAt).length();
        if (drag > QGuiApplication::styleHints()->startDragDistance())
            _longPress.stop();
    }
    if (pointer->isEndEvent()) {
        if (!_longPressed)
            hideTooltip(); // a tap dismisses
        endPress();
    }
    return false;
}

void TooltipText::endPress()
{
    _longPress.stop();
    if (_pressWindow)
        _pressWindow->removeEventFilter(this);
    _pressWindow = nullptr;
}
