/*
 * Draws a blurred shadow as a single quad whose pixels are worked out by a shader.
 * BoxShadowNode::set turns the shape and shadow into uniforms and a quad large enough for the
 * blur, and marks as dirty only the part that differs from the last call. The material carries the
 * uniforms to the renderer, and the shader class copies them into the uniform buffer.
 */
#include "ui/surfaces/box_shadow_node.h"

#include "ui/icons/glyph.h"

#include <QColor>
#include <QSGMaterialShader>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

class BoxShadowShader : public QSGMaterialShader {
public:
    BoxShadowShader()
    {
        setShaderFileName(VertexStage, QStringLiteral(":/shaders/box_shadow.vert.qsb"));
        setShaderFileName(FragmentStage, QStringLiteral(":/shaders/box_shadow.frag.qsb"));
    }
    bool updateUniformData(RenderState &state, QSGMaterial *newMaterial, QSGMaterial *) override
    {
        char *data = state.uniformData()->data();
        std::memcpy(data, state.combinedMatrix().constData(), 64);
        const float opacity = state.opacity();
        std::memcpy(data + 64, &opacity, 4);
        const auto &u = static_cast<BoxShadowMaterial *>(newMaterial)->uniforms;
        // The byte offsets must match the shader's block: the matrix fills 0 to 63, the opacity 64
        // to 67, and the four vectors start at 80, the next multiple of 16 their alignment allows.
        // Reordering the fields of Uniforms would feed the shader wrong values.
        std::memcpy(data + 80, &u, sizeof u);
        return true;
    }
};

} // namespace

BoxShadowMaterial::BoxShadowMaterial() { setFlag(Blending); }

QSGMaterialType *BoxShadowMaterial::type() const
{
    // The address of this one static object identifies the material, so all instances share a
    // shader.
    static QSGMaterialType type;
    return &type;
}

QSGMaterialShader *BoxShadowMaterial::createShader(QSGRendererInterface::RenderMode) const
{
    return new BoxShadowShader;
}

int BoxShadowMaterial::compare(const QSGMaterial *other) const
{
    // The struct is sixteen floats without padding, so comparing bytes is sound, and zero means
    // that two materials draw alike.
    return std::memcmp(&uniforms, &static_cast<const BoxShadowMaterial *>(other)->uniforms, sizeof uniforms);
}

BoxShadowNode::BoxShadowNode() : _geometry(QSGGeometry::defaultAttributes_TexturedPoint2D(), 4)
{
    _geometry.setDrawingMode(QSGGeometry::DrawTriangleStrip);
    setGeometry(&_geometry);
    setMaterial(&_material);
}

void BoxShadowNode::set(const QRectF &shape, double radius, const BoxShadow &shadow, double alphaFactor,
                        const std::optional<Outside> &outside)
{
    // The defaults have a transparent colour and no outline, and they stay in force when the
    // shadow has nothing to draw.
    BoxShadowMaterial::Uniforms u;
    const QColor base = QColor::fromRgba(shadow.color);
    const double alpha = std::clamp(base.alphaF() * alphaFactor, 0.0, 1.0);
    const QRectF moved = shape.translated(shadow.offset);
    QRectF quad;
    if (alpha > 0 && moved.width() > 0 && moved.height() > 0) {
        const double sigma = BoxShadows::sigmaOf(shadow.blur);
        // Limits the radius to half the shorter side: for a shape of 100 by 40, a radius of 30
        // becomes 20.
        const double half = std::min(moved.width(), moved.height()) / 2;
        const ContinuousCorner corner = radius > 0 ? continuousCornerOf(std::min(radius, half), half)
                                                   : ContinuousCorner{0, 3.6};
        const float premultiplied[4] = {float(base.redF() * alpha), float(base.greenF() * alpha),
                                        float(base.blueF() * alpha), float(alpha)};
        std::copy(std::begin(premultiplied), std::end(premultiplied), u.color);
        const float s[4] = {float(moved.left()), float(moved.top()), float(moved.right()), float(moved.bottom())};
        std::copy(std::begin(s), std::end(s), u.shape);
        u.corner[0] = float(corner.extent);
        u.corner[1] = float(corner.exponent);
        u.corner[2] = float(sigma);
        u.corner[3] = float(static_cast<int>(shadow.style));
        // Beyond four sigmas (and a pixel for the edge) the blur leaves nothing.
        const double reach = 4 * sigma + 1;
        // With sigma 6 the reach is 25, so a shape of 100 by 40 needs a quad of 150 by 90.
        quad = moved.adjusted(-reach, -reach, reach, reach);
        if (outside) {
            const QRectF &o = outside->outline;
            const float l[4] = {float(o.left()), float(o.top()), float(o.right()), float(o.bottom())};
            std::copy(std::begin(l), std::end(l), u.outline);
            if (outside->bounds)
                quad = quad.intersected(*outside->bounds);
        }
    }
    // Gives all empty results the same value, so repeated empty calls compare equal below and
    // leave the geometry alone.
    if (quad.isEmpty())
        quad = QRectF();
    if (std::memcmp(&u, &_material.uniforms, sizeof u) != 0) {
        _material.uniforms = u;
        markDirty(DirtyMaterial);
    }
    if (quad != _quad) {
        _quad = quad;
        // The item's own coordinates ride along as the second attribute, so
        // that batching (which moves the positions) keeps them.
        QSGGeometry::TexturedPoint2D *v = _geometry.vertexDataAsTexturedPoint2D();
        // Strip order: the two triangles share the diagonal from bottom left to top right, and
        // another order would leave part of the quad uncovered.
        const QPointF corners[4] = {quad.topLeft(), quad.bottomLeft(), quad.topRight(), quad.bottomRight()};
        for (int i = 0; i < 4; ++i)
            v[i].set(float(corners[i].x()), float(corners[i].y()), float(corners[i].x()), float(corners[i].y()));
        markDirty(DirtyGeometry);
    }
}
