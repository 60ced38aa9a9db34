#pragma once
// The glass components of the kit.
//
//   LiquidGlassScope { glassEnabled: settings.glass; quality: LiquidGlassQuality.ultra
//     LiquidGlassHost { anchors.fill: parent; backdrop: page
//       Page { id: page; anchors.fill: parent }                 // what lies behind the glass
//       LiquidGlass { preset: "pill"; x: 20; y: 400; width: 300; height: 48 } } }
//
// LiquidGlassHost captures its `backdrop` item into offscreen textures (one
// per downsampling factor the panes need, shared by every pane of that
// factor) and hands every LiquidGlass pane below it the texture with the
// numbers that map the pane onto it. A capture is re-drawn only when
// something inside the backdrop changes. Panes draw with the glass program;
// where there is no program (software renderer, still loading, failed) or
// no enabled host, they draw a frosted fill. A pane inside the backdrop
// itself cannot see behind it and draws the frost too.

#include "ui/glass/liquid_glass_fade.h"
#include "ui/glass/liquid_glass_geometry.h"
#include "ui/glass/liquid_glass_program.h"
#include "ui/glass/liquid_glass_style.h"
#include "ui/inherited_scope.h"

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QQuickItem>

#include <optional>

class AnimationController;

class LiquidGlassScope : public QQuickItem {
    Q_OBJECT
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
    Q_PROPERTY(bool glassEnabled READ glassEnabled WRITE setGlassEnabled NOTIFY changed)
    Q_PROPERTY(QQuickItem *backdrop READ backdrop WRITE setBackdrop NOTIFY changed)
public:
    explicit LiquidGlassHost(QQuickItem *parent = nullptr);
    ~LiquidGlassHost() override;

    bool glassEnabled() const { return _enabled; }
    void setGlassEnabled(bool enabled);
    QQuickItem *backdrop() const { return _backdrop; }
    void setBackdrop(QQuickItem *backdrop);

    LiquidGlassQuality quality() const { return LiquidGlassScope::qualityOf(this); }
    double pixelRatio() const;
    // The backdrop's rectangle in host coordinates.
    QRectF captureRect() const;

    // The capture for a downsampling factor (made on first use; nullptr
    // when the host cannot capture). Its texture size is the capture
    // rectangle x pixel ratio / factor.
    QQuickItem *captureSource(int factor);
    QSize captureSize(int factor) const;
    QQuickItem *existingSource(int factor) const;
    int captureCount() const { return int(_sources.size()); }

    // The enabled host that captures for `pane`, or nullptr.
    static LiquidGlassHost *capturing(const QQuickItem *pane);

Q_SIGNALS:
    void changed();
    // The captures changed (a new one, a new size): panes look again.
    void capturesChanged();

private:
    void resizeSources();
    bool _enabled = true;
    QPointer<QQuickItem> _backdrop;
    QList<QPair<int, QPointer<QQuickItem>>> _sources;
    QList<QMetaObject::Connection> _backdropConnections;
};

class LiquidGlass : public QQuickItem {
    Q_OBJECT
    // "regular", "menu", "alert", "pill" or "tinted" (with `accent`), from
    // the enclosing theme's scheme; a style set from C++ wins.
    Q_PROPERTY(QString preset READ preset WRITE setPreset NOTIFY appearanceChanged)
    Q_PROPERTY(QColor accent READ accent WRITE setAccent NOTIFY appearanceChanged)
    // Corner radius; below 0 a capsule (half the shorter side).
    Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY appearanceChanged)
    // "", "menu", "dock" or "dockGlass".
    Q_PROPERTY(QString shadowPreset READ shadowPreset WRITE setShadowPreset NOTIFY appearanceChanged)
    Q_PROPERTY(bool rim READ hasRim WRITE setHasRim NOTIFY appearanceChanged)
    Q_PROPERTY(bool pressed READ pressed WRITE setPressed NOTIFY pressedChanged)
    Q_PROPERTY(double press READ press NOTIFY pressValueChanged)
public:
    // What a pane drew last: nothing, nothing while snapshots are taken,
    // nothing because it lies outside its host, the frost alone, the
    // captured backdrop re-coloured under the frost (no program), or the
    // glass program.
    enum class Mode { none, suppressed, hidden, frost, captureFrost, program };
    Q_ENUM(Mode)

    explicit LiquidGlass(QQuickItem *parent = nullptr);
    ~LiquidGlass() override;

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
    bool pressed() const { return _pressed; }
    void setPressed(bool pressed);
    double press() const;

    // C++ callers: an explicit style, shadows, rim, glow and hold area.
    void setStyle(const std::optional<LiquidGlassStyle> &style);
    void setShadows(const std::optional<QList<BoxShadow>> &shadows);
    void setRimValue(const std::optional<LiquidGlassRim> &rim);
    void setGlow(const std::optional<LiquidGlassGlow> &glow);
    void setHold(const std::optional<QRectF> &hold);

    LiquidGlassStyle effectiveStyle() const;
    QList<BoxShadow> effectiveShadows() const;
    std::optional<LiquidGlassRim> effectiveRim() const;
    CornerRadii effectiveRadii() const;
    LiquidGlassGlow effectiveGlow() const;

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
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData &data) override;
    bool childMouseEventFilter(QQuickItem *item, QEvent *event) override;
    void releaseResources() override;
    void updatePolish() override;

private:
    struct Requests {
        QTransform toHost;
        double k = 1;
        LiquidGlassStyle style;
        GlassGeometry::PlaceResult primary;
        std::optional<GlassGeometry::PlaceResult> secondary;
    };
    Requests placeRequests(LiquidGlassHost *host, const LiquidGlassStyle &paneStyle);
    void watchAncestors();
    // Every change of what the pane shows: look at the captures again and repaint.
    void repaint()
    {
        polish();
        update();
    }

    QString _preset = QStringLiteral("regular");
    QColor _accent;
    double _radius = -1;
    QString _shadowPreset;
    bool _rimOn = false;
    bool _pressed = false;
    std::optional<LiquidGlassStyle> _style;
    std::optional<QList<BoxShadow>> _shadows;
    std::optional<LiquidGlassRim> _rim;
    std::optional<LiquidGlassGlow> _glow;
    std::optional<QRectF> _hold;
    std::optional<GlassGeometry::Placement> _placement;
    std::optional<QPointF> _touchPoint;
    AnimationController *_press;
    QList<QMetaObject::Connection> _ancestorConnections;
    ScopeTracker *_themeTracker = nullptr;

    Mode _mode = Mode::none;
    GlassGeometry::NumberBlock _lastBlock{};
    int _blockUploads = 0;
    int _frostRecordings = 0;
};
