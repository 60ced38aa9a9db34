#version 440
// Glass pane: a quad over the pane. The second attribute carries the
// pane's own coordinates, which stay put when the renderer pre-transforms
// positions of batched geometry.

layout(location = 0) in vec4 vertexPosition;
layout(location = 1) in vec2 itemCoordinate;
layout(location = 0) out vec2 itemPosition;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec4 n[53];
};

out gl_PerVertex { vec4 gl_Position; };

void main()
{
    itemPosition = itemCoordinate;
    gl_Position = qt_Matrix * vertexPosition;
}
