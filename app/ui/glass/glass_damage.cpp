#include "ui/glass/glass_damage.h"

// The window's list of items to bring into the scene, and the layer behind
// an offscreen layer's texture, are Qt Quick's own; only this file sees
// its private headers.
#include <QtQuick/private/qquickitem_p.h>
#include <QtQuick/private/qquickwindow_p.h>
#include <QtQuick/private/qsgadaptationlayer_p.h>

#include <QQuickItem>
#include <QSGTextureProvider>

namespace {

// What painting may spill beyond an item's box (text, strokes, shadows
// drawn by the item itself).
constexpr double kSpill = 64;
// Items measured per synchronisation before everything counts as changed.
constexpr int kBudget = 20000;
// Items remembered before the record starts again.
constexpr int kRemembered = 50000;

using D = QQuickItemPrivate;
// Changes that move an item: it covered something else before.
constexpr quint32 kMoved = D::TransformOrigin | D::Transform | D::BasicTransform | D::Position | D::Size;
// Changes that leave it where it is but change how it and its children show.
constexpr quint32 kShown = D::ZValue | D::OpacityValue | D::Visible | D::HideReference | D::Clip | D::EffectReference;

struct Extents {
    QHash<const QQuickItem *, QRectF> measured;
    int budget = kBudget;

    // What `item` and its children that would show with it cover, in its
    // own coordinates; a clipping item covers its box.
    QRectF of(const QQuickItem *item)
    {
        const auto it = measured.constFind(item);
        if (it != measured.cend())
            return *it;
        QRectF r(0, 0, item->width(), item->height());
        --budget;
        if (!item->clip() && budget > 0) {
            const QList<QQuickItem *> children = item->childItems();
            for (const QQuickItem *child : children) {
                if (D::get(child)->explicitVisible)
                    r = r.united(child->mapRectToItem(item, of(child)));
            }
        }
        measured.insert(item, r);
        return r;
    }
};

} // namespace

bool GlassDamage::collect(QQuickItem *host, std::vector<GlassChange> &out)
{
    QQuickWindow *window = host->window();
    if (!window)
        return true;
    Extents extents;
    bool placed = true;
    QQuickItem *next = nullptr;
    for (QQuickItem *item = QQuickWindowPrivate::get(window)->dirtyItemList; item; item = next) {
        const D *d = D::get(item);
        next = d->nextDirtyItem;
        const quint32 bits = d->dirtyAttributes;
        if (!bits || !host->isAncestorOf(item)) {
            // The host's own content is nothing; the host moving moves everything.
            if (item == host && (bits & (kMoved | D::ParentChanged | D::Window)))
                placed = false;
            continue;
        }
        if (bits & D::ParentChanged) {
            placed = false; // where it was is in another parent's terms
            continue;
        }
        // Shown or not, where it lies now; and where it lay before, when it moved.
        QQuickItem *parent = item->parentItem();
        const QRectF now = item->mapRectToItem(parent, extents.of(item));
        QRectF area;
        if (bits & (kMoved | D::Window)) {
            const auto seen = _seen.constFind(item);
            if (seen != _seen.cend())
                area = *seen;
            else if (!(bits & D::Window))
                placed = false; // moved, from nowhere seen
            area = area.united(now);
        } else if (bits & kShown) {
            area = now;
        }
        if (bits & D::ChildrenChanged) {
            // A child left: it covered no more than this item did with its children.
            const auto seen = _seen.constFind(item);
            if (seen == _seen.cend())
                placed = false;
            else
                area = area.united(*seen);
        }
        if (bits & (kMoved | D::Window | D::ChildrenChanged)) {
            _seen.insert(item, now);
            // Ancestors seen before now cover it too.
            for (QQuickItem *a = parent; a && a != host; a = a->parentItem()) {
                const auto record = _seen.find(a);
                if (record != _seen.end() && a->parentItem())
                    *record = record->united(parent->mapRectToItem(a->parentItem(), now));
            }
        }
        if (bits & (D::Content | D::Smooth | D::Antialiasing))
            area = area.united(item->mapRectToItem(parent, QRectF(0, 0, item->width(), item->height())));
        if (area.isEmpty())
            continue;
        QRectF rect = parent->mapRectToItem(host, area).adjusted(-kSpill, -kSpill, kSpill, kSpill);
        for (QQuickItem *a = parent; a && a != host; a = a->parentItem()) {
            if (a->clip())
                rect = rect.intersected(a->mapRectToItem(host, a->clipRect()));
        }
        if (!rect.isEmpty())
            out.push_back({rect, item});
    }
    if (extents.budget <= 0)
        placed = false;
    if (_seen.size() > kRemembered)
        _seen.clear();
    return placed;
}

void redrawOffscreenLayer(QQuickItem *layer)
{
    QSGTextureProvider *provider = layer ? layer->textureProvider() : nullptr;
    if (auto *texture = qobject_cast<QSGLayer *>(provider ? provider->texture() : nullptr)) {
        texture->markDirtyTexture();
        texture->scheduleUpdate();
    }
}

bool drawsOffscreen(const QQuickItem *item)
{
    // (The item's layer is read where it is kept: asking for it makes one.)
    const QQuickItemPrivate *d = QQuickItemPrivate::get(item);
    return d->extra.isAllocated() && d->extra->layer && d->extra->layer->enabled();
}

QRectF paintedArea(const QQuickItem *item)
{
    Extents extents;
    return extents.of(item).adjusted(-kSpill, -kSpill, kSpill, kSpill);
}

QSGTransformNode *sceneNodeOf(const QQuickItem *item) { return QQuickItemPrivate::get(item)->itemNodeInstance; }
