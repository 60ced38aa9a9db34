#pragma once
// GlyphIcon draws one Glyph centred in a square of its size; AnimatedGlyph
// morphs it between outlined and filled with a small pop; CaptionIcon draws
// the window-caption icons. Each distinct painting (glyph, size, fill,
// colour) is rasterised once per window and shared as a texture, so a
// screen full of equal icons renders as one batch.
//
//   GlyphIcon { glyph: "info"; size: 20; fill: 1 }
//
// Screens register their own glyphs by name with GlyphRegistry::add.

#include "ui/motion/animation_controller.h"
#include "ui/icons/glyph.h"
#include "ui/inherited_scope.h"

#include <QColor>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace GlyphRegistry {
void add(const QString &name, const Glyph *glyph); // the glyph must outlive its use
const Glyph *find(const QString &name);
} // namespace GlyphRegistry

class GlyphIcon : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString glyph READ glyphName WRITE setGlyphName NOTIFY glyphChanged)
    Q_PROPERTY(double fill READ fill WRITE setFill NOTIFY appearanceChanged)
    Q_PROPERTY(double size READ size WRITE setSize NOTIFY appearanceChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY appearanceChanged)
    Q_PROPERTY(bool rightToLeft READ rightToLeft WRITE setRightToLeft NOTIFY appearanceChanged)
public:
    explicit GlyphIcon(QQuickItem *parent = nullptr);

    const Glyph *glyph() const { return _glyph; }
    void setGlyph(const Glyph *glyph);
    QString glyphName() const { return _glyph ? _glyph->name : QString(); }
    void setGlyphName(const QString &name);
    // Given values; below 0 (or an invalid colour) means "from the IconTheme".
    double fill() const { return _fill; }
    void setFill(double fill);
    double size() const { return _size; }
    void setSize(double size);
    QColor color() const { return _color; }
    void setColor(const QColor &color);
    bool rightToLeft() const { return _rtl; }
    void setRightToLeft(bool rtl);

    // What is drawn: given value, else the ambient IconTheme, else the default.
    double effectiveFill() const;
    double effectiveSize() const;
    QColor effectiveColor() const;

Q_SIGNALS:
    void glyphChanged();
    void appearanceChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;

private:
    void updateImplicitSize();

    const Glyph *_glyph = nullptr;
    double _fill = -1;
    double _size = -1;
    QColor _color;
    bool _rtl = false;
};

class AnimatedGlyph : public GlyphIcon {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool filled READ filled WRITE setFilled NOTIFY filledChanged)
public:
    explicit AnimatedGlyph(QQuickItem *parent = nullptr);
    bool filled() const { return _filled; }
    void setFilled(bool filled);
    bool popping() const { return _pop.isAnimating(); }

Q_SIGNALS:
    void filledChanged();

protected:
    void componentComplete() override;

private:
    bool _filled = false;
    bool _completed = false;
    AnimationController _fillController;
    AnimationController _pop;
};

class CaptionIcon : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    // 0 minimize, 1 maximize, 2 restore, 3 close.
    Q_PROPERTY(int kind READ kind WRITE setKind NOTIFY appearanceChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY appearanceChanged)
public:
    explicit CaptionIcon(QQuickItem *parent = nullptr);
    int kind() const { return int(_kind); }
    void setKind(int kind);
    QColor color() const { return _color; }
    void setColor(const QColor &color);
    QColor effectiveColor() const;

Q_SIGNALS:
    void appearanceChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;

private:
    CaptionGlyph _kind = CaptionGlyph::close;
    QColor _color;
};
