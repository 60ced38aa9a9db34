/*
 * Lays children out in end-aligned lines during the polish step. Changes to spacing, width, the
 * children or their implicit sizes and visibility just request a polish; updatePolish() then sizes
 * the visible children, asks place() for positions and reports the total as implicit height.
 */
#include "shell/end_wrap.h"

#include <algorithm>

EndWrap::EndWrap(QQuickItem *parent) : QQuickItem(parent) {}

void EndWrap::setSpacing(double spacing)
{
    if (_spacing == spacing)
        return;
    _spacing = spacing;
    Q_EMIT spacingChanged();
    polish();
}

// Width 100, spacing 10 and three 40 by 20 items: two take 90 and a third would need 140, so the
// first two sit at x 10 and 60; the third goes to x 60, y 30, and the height is 50.
std::vector<QPointF> EndWrap::place(const std::vector<QSizeF> &sizes, double width, double spacing, double *height)
{
    std::vector<QPointF> positions(sizes.size());
    double top = 0;
    std::size_t first = 0;
    while (first < sizes.size()) {
        // Take items while they fit (at least one per line).
        std::size_t last = first;
        double lineWidth = sizes[first].width();
        while (last + 1 < sizes.size() && lineWidth + spacing + sizes[last + 1].width() <= width) {
            ++last;
            lineWidth += spacing + sizes[last].width();
        }
        double lineHeight = 0;
        for (std::size_t i = first; i <= last; ++i)
            lineHeight = std::max(lineHeight, sizes[i].height());
        // Negative for an item wider than `width`, which then sticks out at the start.
        double x = width - lineWidth;
        for (std::size_t i = first; i <= last; ++i) {
            positions[i] = QPointF(x, top + (lineHeight - sizes[i].height()) / 2);
            x += sizes[i].width() + spacing;
        }
        top += lineHeight + spacing;
        first = last + 1;
    }
    if (height)
        *height = sizes.empty() ? 0 : top - spacing;
    return positions;
}

void EndWrap::itemChange(ItemChange change, const ItemChangeData &data)
{
    if (change == ItemChildAddedChange)
        watch(data.item);
    if (change == ItemChildAddedChange || change == ItemChildRemovedChange)
        polish();
    QQuickItem::itemChange(change, data);
}

void EndWrap::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // Height plays no part in placing, and updatePolish() itself changes the implicit height, so
    // reacting to it would just polish again.
    if (newGeometry.width() != oldGeometry.width())
        polish();
}

void EndWrap::watch(QQuickItem *child)
{
    connect(child, &QQuickItem::implicitWidthChanged, this, &QQuickItem::polish);
    connect(child, &QQuickItem::implicitHeightChanged, this, &QQuickItem::polish);
    connect(child, &QQuickItem::visibleChanged, this, &QQuickItem::polish);
}

void EndWrap::updatePolish()
{
    std::vector<QQuickItem *> items;
    std::vector<QSizeF> sizes;
    // Hidden children take neither room nor spacing; visibleChanged brings them back in.
    for (QQuickItem *child : childItems()) {
        if (!child->isVisible())
            continue;
        child->setSize(QSizeF(child->implicitWidth(), child->implicitHeight()));
        items.push_back(child);
        sizes.emplace_back(child->implicitWidth(), child->implicitHeight());
    }
    double height = 0;
    const std::vector<QPointF> positions = place(sizes, width(), _spacing, &height);
    for (std::size_t i = 0; i < items.size(); ++i)
        items[i]->setPosition(positions[i]);
    setImplicitHeight(height);
}
