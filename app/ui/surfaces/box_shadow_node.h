#pragma once
// Box shadows of the kit's rounded superellipses as scene-graph geometry: a
// BoxShadowNode draws one BoxShadow of a shape (its rectangle moved by the
// shadow's offset, the corners of the shape) with a true Gaussian blur of
// the shadow's sigma in its blur style, worked out per pixel by its own
// material ("shaders/box_shadow.frag"), so no layer and no texture is made
// and a shape that changes every frame costs nothing more. Optionally the
// shadow shows only outside an outline (the shape itself, unmoved), so that
// a translucent fill over it is not darkened.
//
//   auto *node = new BoxShadowNode;
//   node->set(shapeRect, radius, shadow, 1.0, BoxShadowNode::Outside{shapeRect});

#include "ui/theme/context_metrics.h"

#include <QRectF>
#include <QSGGeometryNode>
#include <QSGMaterial>

#include <optional>

class BoxShadowMaterial : public QSGMaterial {
public:
    BoxShadowMaterial();
    QSGMaterialType *type() const override;
    QSGMaterialShader *createShader(QSGRendererInterface::RenderMode) const override;
    int compare(const QSGMaterial *other) const override;

    // The numbers the program receives after its matrix and opacity.
    struct Uniforms {
        float shape[4] = {0, 0, 0, 0};   // left, top, right, bottom
        float outline[4] = {0, 0, -1, 0}; // none while its right is left of its left
        float corner[4] = {0, 3.6f, 0, 0}; // extent, exponent, sigma, style
        float color[4] = {0, 0, 0, 0};   // premultiplied
    } uniforms;
};

class BoxShadowNode : public QSGGeometryNode {
public:
    BoxShadowNode();

    // The outline the shadow keeps out of (in the node's coordinates), and
    // the bounds the shadow is kept inside.
    struct Outside {
        QRectF outline;
        std::optional<QRectF> bounds;
    };
    // Draws `shadow` of the superellipse over `shape` with corner `radius`,
    // its colour's alpha times `alphaFactor`; nothing for an empty shape or
    // a transparent colour.
    void set(const QRectF &shape, double radius, const BoxShadow &shadow, double alphaFactor = 1.0,
             const std::optional<Outside> &outside = std::nullopt);
    // What the node draws now (for tests).
    const BoxShadowMaterial::Uniforms &uniforms() const { return _material.uniforms; }
    QRectF quad() const { return _quad; }

private:
    QSGGeometry _geometry;
    BoxShadowMaterial _material;
    QRectF _quad;
};
