#pragma once
// The entrances of the empty-state illustrations as pure functions of the
// animation value t (0..1 over 900 ms): the pose of the back shape, the
// front shape, the glyph and each of the three accents. At t = 1 every
// entrance is at rest.

#include <QtGlobal>

enum class IllustrationEntrance { spin, morph, orbit };
enum class IllustrationAccent { blob, dot, ring };

struct ShapePose {
    double opacity = 1, morph = 1, scale = 1, rotation = 0;
};
struct GlyphPose {
    double opacity = 1, fill = 1, offset = 0, scale = 1;
};
struct AccentPose {
    double distance = 1, angle = 0, size = 1, rotation = 0;
};

struct IllustrationPose {
    ShapePose back, front;
    GlyphPose glyph;
    AccentPose accents[3];
};

namespace IllustrationPoses {
IllustrationPose at(IllustrationEntrance entrance, double t);

// The easings of the entrances.
double easeOutBack(double t);
double easeOutCubic(double t);
double easeInOutCubic(double t);
double elasticOut(double t, double period);
} // namespace IllustrationPoses
