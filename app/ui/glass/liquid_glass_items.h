#pragma once
// The glass components of the kit.
//
//   LiquidGlassScope { glassEnabled: settings.glass; quality: LiquidGlassQuality.ultra
//     LiquidGlassHost { anchors.fill: parent
//       Page { anchors.fill: parent                             // what lies behind the glass
//         LiquidGlass { preset: "pill"; x: 20; y: 400; width: 300; height: 48
//           SearchField { anchors.fill: parent } } } } }       // the pane's own content
//
// LiquidGlassHost plans the captures of every LiquidGlass pane below it and
// follows its scope's glass flag and quality. A pane's backdrop is its
// capture root's content as the window draws it (the host's, or, for a
// pane inside a container drawn offscreen with `layer.enabled`, that
// container's alone), the page the pane sits on included, without the pane
// itself, its content, the glass of panes at its own stacking level or
// above, and whatever is painted after it there (its later siblings and
// the later siblings of its ancestors): those are moved out of the scene
// while the backdrop renders. A container painted after the pane that
// holds panes of the pane's own level is looked into instead, so its own
// painting still shows. Panes over other panes go to higher levels, so
// that their backdrop holds the glass beneath them. The backdrops of one
// level are rendered at the display's resolution, each capture is taken
// down to atlas pixels, and each band of captures of equal residual blur is
// blurred once in the level's atlas. While the scene synchronises the host learns what
// changed under it: a band behind which nothing changed is copied from the
// previous atlas instead, and a level with nothing changed is not drawn at
// all. Each pane gets the numbers that map it onto its part of its atlas.
//
// Panes draw with the glass program; while it loads, when it failed or on
// the software renderer they draw their capture re-coloured under the
// frost; a pane that no enabled host captures draws the frost alone. The
// items declared inside a pane are its content: drawn over the glass, and
// kept out of the pane's own backdrop (on the GPU renderer they are drawn
// through a layer of their own, unless they hold glass panes themselves).

#include "ui/glass/glass_damage.h"
#include "ui/glass/liquid_glass_fade.h"
#include "ui/glass/liquid_glass_geometry.h"
#include "ui/glass/liquid_glass_program.h"
#include "ui/glass/liquid_glass_style.h"
#include "ui/inherited_scope.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QQmlListProperty>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <atomic>
#include <memory>
#include <optional>

class AnimationController;

class LiquidGlassScope : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool glassEnabled READ glassEnabled WRITE setGlassEnabled NOTIFY changed)
    // 0 standard, 1 ultra.
    Q_PROPERTY(int quality READ qualityIndex WRITE setQualityIndex NOTIFY changed)
public:
    explicit LiquidGlassScope(QQuickItem *parent = nullptr) : QQuickItem(parent) {}
    bool glassEnabled() const { return _enabled; }
    void setGlassEnabled(bool enabled);
    LiquidGlassQuality quality() const { return _quality; }
    int qualityIndex() const { return int(_quality); }
    void setQualityIndex(int quality);

    // The nearest scope's setting: false / ultra without a scope.
    static bool of(const QQuickItem *item);
    static LiquidGlassQuality qualityOf(const QQuickItem *item);

Q_SIGNALS:
    void changed();

private:
    bool _enabled = true;
    LiquidGlassQuality _quality = LiquidGlassQuality::ultra;
};

class LiquidGlassHost : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool glassEnabled READ glassEnabled WRITE setGlassEnabled NOTIFY changed)
    Q_PROPERTY(bool capturing READ isCapturing NOTIFY capturesChanged)
public:
    explicit LiquidGlassHost(QQuickItem *parent = nullptr);
    ~LiquidGlassHost() override;

    bool glassEnabled() const { return _enabled; }
    void setGlassEnabled(bool enabled);
    // Whether the host captures: its own flag and its scope's (a host
    // outside any scope follows its own flag alone).
    bool isCapturing() const;

    LiquidGlassQuality quality() const { return LiquidGlassScope::qualityOf(this); }
    double pixelRatio() const;

    // What the last capture plan gave a pane: whether it is captured at
    // all, its stacking level, the size of that level's atlas, the sampling
    // list onto it and the style it was captured with.
    struct Assignment {
        bool placed = false;
        int level = 0;
        // The capture root: the host, or the offscreen container the pane
        // lies in (captured against that container's content only).
        const QQuickItem *root = nullptr;
        QSize atlasSize;
        std::array<double, 19> samplingList{};
        LiquidGlassStyle style;
    };
    // None while the pane is not in the plan (the host plans again first).
    const Assignment *assignmentOf(const LiquidGlass *pane) const;
    // The item whose texture is the atlas of a level, or nullptr.
    QQuickItem *atlasSource(int level) const;
    // The levels of the last plan; how often an atlas was laid out anew;
    // how often an atlas texture was drawn.
    int levelCount() const;
    int atlasLayouts() const { return _atlasLayouts; }
    int atlasDraws() const { return _atlasDraws.load(); }
    // How often a band of an atlas was blurred anew, and how often one was
    // copied from the previous atlas instead.
    int bandBlurs() const { return _bandBlurs.load(); }
    int bandCopies() const { return _bandCopies.load(); }

    // The enabled host that captures for `pane`, or nullptr.
    static LiquidGlassHost *capturing(const QQuickItem *pane);

Q_SIGNALS:
    void changed();
    // The captures changed (enabled, quality, sizes): panes look again.
    void capturesChanged();

protected:
    void updatePolish() override;
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData &data) override;

private:
    struct Atlases;
    void dropAtlases();
    void capturesMoved();
    void plan();
    void syncCaptures();
    void syncLaterNodes();
    bool _enabled = true;
    bool _wasCapturing = false;
    ScopeTracker *_scope = nullptr;
    std::unique_ptr<Atlases> _atlases;
    QHash<const LiquidGlass *, Assignment> _assignments;
    QList<QPointer<LiquidGlass>> _planned;
    int _atlasLayouts = 0;
    std::atomic<int> _atlasDraws = 0;
    std::atomic<int> _bandBlurs = 0, _bandCopies = 0;
    GlassDamage _damage;
    QMetaObject::Connection _sync, _synced;
};

class LiquidGlass : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    // "regular", "menu", "alert", "pill" or "tinted" (with `accent`), from
    // the enclosing theme's scheme; a style set from C++ wins.
    Q_PROPERTY(QString preset READ preset WRITE setPreset NOTIFY appearanceChanged)
    Q_PROPERTY(QColor accent READ accent WRITE setAccent NOTIFY appearanceChanged)
    // Corner radius; below 0 a capsule (half the shorter side).
    Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY appearanceChanged)
    // "", "menu", "dock" or "dockGlass".
    Q_PROPERTY(QString shadowPreset READ shadowPreset WRITE setShadowPreset NOTIFY appearanceChanged)
    Q_PROPERTY(bool rim READ hasRim WRITE setHasRim NOTIFY appearanceChanged)
    // The rim's dark hairline drawn just outside the shape, over the glass
    // (a dialog's edge).
    Q_PROPERTY(bool rimLine READ hasRimLine WRITE setHasRimLine NOTIFY appearanceChanged)
    Q_PROPERTY(bool pressed READ pressed WRITE setPressed NOTIFY pressedChanged)
    Q_PROPERTY(double press READ press NOTIFY pressValueChanged)
    // The items declared inside the pane; their parent is contentItem.
    Q_PROPERTY(QQmlListProperty<QObject> content READ content)
    Q_PROPERTY(QQuickItem *contentItem READ contentItem CONSTANT)
    Q_CLASSINFO("DefaultProperty", "content")
public:
    // What a pane drew last: nothing, nothing while snapshots are taken,
    // nothing because it lies outside its host, the frost alone, the
    // captured backdrop re-coloured under the frost (no program), or the
    // glass program.
    enum class Mode { none, suppressed, hidden, frost, captureFrost, program };
    Q_ENUM(Mode)

    explicit LiquidGlass(QQuickItem *parent = nullptr);
    ~LiquidGlass() override;

    QQmlListProperty<QObject> content();
    QQuickItem *contentItem() const { return _content; }
    // Whether the content is drawn through its own layer (kept out of the
    // backdrops that must not show it).
    bool contentLayered() const { return _contentLayer != nullptr; }

    // Runs `work` while no pane adds glass to the scene (overlays snapshot
    // the screen inside it) and returns its result; nested calls add up and
    // the suppression ends also when `work` throws.
    template <class Work>
    static auto withoutPanes(Work &&work) -> decltype(work())
    {
        GlassPanes::Suppression raised;
        return work();
    }

    // A button style whose background is this glass, styled per state.
    static GlassButtonStyle buttonStyle(std::function<LiquidGlassStyle(ButtonStates)> styleFor)
    {
        return GlassButtonStyle{std::move(styleFor)};
    }

    QString preset() const { return _preset; }
    void setPreset(const QString &preset);
    QColor accent() const { return _accent; }
    void setAccent(const QColor &accent);
    double radius() const { return _radius; }
    void setRadius(double radius);
    QString shadowPreset() const { return _shadowPreset; }
    void setShadowPreset(const QString &preset);
    bool hasRim() const { return _rimOn; }
    void setHasRim(bool on);
    bool hasRimLine() const { return _rimLineOn; }
    void setHasRimLine(bool on);
    bool pressed() const { return _pressed; }
    void setPressed(bool pressed);
    double press() const;

    // A pointer event over what the pane carries: a press or a move puts
    // the glow where the pointer is; any other event forgets the place once
    // the press has faded. The pane hears the events of the items inside it
    // by itself; an item that draws the pane as its own background and takes
    // its presses itself (a glass button) hands them on here.
    void followPointer(QEvent *event);

    // C++ callers: an explicit style, shadows, rim, glow and hold area.
    void setStyle(const std::optional<LiquidGlassStyle> &style);
    void setShadows(const std::optional<QList<BoxShadow>> &shadows);
    void setRimValue(const std::optional<LiquidGlassRim> &rim);
    void setGlow(const std::optional<LiquidGlassGlow> &glow);
    void setHold(const std::optional<QRectF> &hold);

    LiquidGlassStyle effectiveStyle() const;
    QList<BoxShadow> effectiveShadows() const;
    // Whether the pane paints anything before its glass (its shadows,
    // unless it holds), which the backdrops of its own level show.
    bool paintsBeforeGlass() const;
    std::optional<LiquidGlassRim> effectiveRim() const;
    CornerRadii effectiveRadii() const;
    LiquidGlassGlow effectiveGlow() const;

    // How the program draws this pane under its host's last plan: the
    // atlas level, the pane's rectangle and transform to the host, and the
    // numbers (none when the pane is not captured).
    struct ProgramInput {
        int level = 0;
        QRectF rect;
        QTransform toHost;
        GlassGeometry::NumberBlock block{};
    };
    std::optional<ProgramInput> programInput(const LiquidGlassHost *host) const;

    // What the last scene update drew, and with which numbers.
    Mode mode() const { return _mode; }
    const GlassGeometry::NumberBlock &lastBlock() const { return _lastBlock; }
    int blockUploads() const { return _blockUploads; }
    int frostRecordings() const { return _frostRecordings; }

Q_SIGNALS:
    void appearanceChanged();
    void pressedChanged();
    void pressValueChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;
    void updatePolish() override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData &data) override;
    bool childMouseEventFilter(QQuickItem *item, QEvent *event) override;
    void releaseResources() override;

private:
    friend class LiquidGlassHost;
    struct Requests {
        QTransform toHost;
        QRectF device;
        double k = 1;
        LiquidGlassStyle style;
        GlassGeometry::PlaceResult primary;
        std::optional<GlassGeometry::PlaceResult> secondary;
    };
    Requests placeRequests(LiquidGlassHost *host, const LiquidGlassStyle &paneStyle);
    void watchAncestors();
    // Every change of what the pane shows: its host plans the captures
    // again and the pane repaints.
    void repaint();
    // Draws the content through a layer of its own, or directly.
    void setContentLayered(bool layered);
    bool contentHoldsPanes() const;
    QRectF contentArea() const;

    QString _preset = QStringLiteral("regular");
    QColor _accent;
    double _radius = -1;
    QString _shadowPreset;
    bool _rimOn = false;
    bool _rimLineOn = false;
    bool _pressed = false;
    bool _drawn = false; // the scene has taken the pane's nodes once
    std::optional<LiquidGlassStyle> _style;
    std::optional<QList<BoxShadow>> _shadows;
    std::optional<LiquidGlassRim> _rim;
    std::optional<LiquidGlassGlow> _glow;
    std::optional<QRectF> _hold;
    std::optional<GlassGeometry::Placement> _placement;
    std::optional<QPointF> _touchPoint;
    AnimationController *_press;
    QQuickItem *_content;
    QPointer<QQuickItem> _contentLayer;
    QList<QMetaObject::Connection> _ancestorConnections;
    ScopeTracker *_themeTracker = nullptr;

    Mode _mode = Mode::none;
    GlassGeometry::NumberBlock _lastBlock{};
    int _blockUploads = 0;
    int _frostRecordings = 0;
};
