#pragma once
// Surface levels: which background colour a component uses at its depth.

#include "color/color_scheme.h"

#include <QRgb>

enum class SurfaceLevel { page, card, block, inset };

namespace SurfaceLevels {
// page: surface / surfaceContainer; card: surfaceContainer / surfaceBright;
// block: surfaceContainerHigh / surfaceContainer; inset: surfaceContainerHighest
// (dark / light). An unset role reads as surface.
QRgb colorOf(SurfaceLevel level, const ColorScheme &scheme);
// One step deeper: page -> card -> block -> inset -> inset.
SurfaceLevel raised(SurfaceLevel level);
} // namespace SurfaceLevels
