#pragma once
// What changed under a glass host since the scene was last synchronised:
// the host-space rectangles of the items the window is about to bring into
// the scene again (each with the item, so that the host can tell whose
// change shows in which backdrop), and the scheduling of the host's
// offscreen layers. Read while the scene synchronises, from the window's
// list of changed items. Also what the host reads of an item that Qt Quick
// keeps to itself: what it covers, whether it draws offscreen and the scene
// node it hangs from.
//
//   GlassDamage damage;
//   if (!damage.collect(host, changes)) everything changed;

#include <QHash>
#include <QRectF>

#include <vector>

class QQuickItem;
class QSGTransformNode;

struct GlassChange {
    QRectF rect; // host space, grown by what painting may spill
    const QQuickItem *item = nullptr;
};

class GlassDamage {
public:
    // Appends the changes under `host`. Returns false when a change
    // cannot be placed (an item moved, resized, appeared or left that was
    // never seen before, the host itself moved, or too much changed to
    // follow): then everything counts as changed. Only while the scene
    // synchronises.
    bool collect(QQuickItem *host, std::vector<GlassChange> &out);
    // Forgets every item seen (a host that leaves its window).
    void clear() { _seen.clear(); }

private:
    // Per item seen changing: what it and its children covered, in its
    // parent's coordinates; only ever grown until the item itself changes.
    QHash<const QQuickItem *, QRectF> _seen;
};

// Has the offscreen layer `layer` (made by makeOffscreenLayer) drawn again
// on its next use in this frame: a layer that is not live draws only then.
// Only while the scene synchronises.
void redrawOffscreenLayer(QQuickItem *layer);

// Whether `item` draws offscreen, its subtree composed into a texture of its
// own first (`layer.enabled`): a glass pane inside it is captured against its
// content only. The kit's own layers (a pane's content, blur layers, outline
// clips, the theme cross-fade) draw what they hide where it lies, as the
// glass fade does, and keep their panes on the host.
bool drawsOffscreen(const QQuickItem *item);

// What `item` and its children that show with it cover, in its own
// coordinates (a clipping item covers its box), grown by what painting may
// spill beyond an item's box.
QRectF paintedArea(const QQuickItem *item);

// The scene node that `item` and everything under it hang from, or null
// before the item was first brought into the scene. Only while the scene
// synchronises; the node lives until the next synchronisation.
QSGTransformNode *sceneNodeOf(const QQuickItem *item);
