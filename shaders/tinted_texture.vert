#version 440
// The kit's tinted atlas geometry: a texture (an atlas page, usually) times
// each vertex's premultiplied colour times the opacity. Surfaces sample a
// white texel and icons their painting, so both draw in one batch.

layout(location = 0) in vec4 vertexPosition;
layout(location = 1) in vec2 vertexCoordinate;
layout(location = 2) in vec4 vertexColor;
layout(location = 0) out vec2 coordinate;
layout(location = 1) out vec4 color;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
};

out gl_PerVertex { vec4 gl_Position; };

void main()
{
    coordinate = vertexCoordinate;
    color = vertexColor * qt_Opacity;
    gl_Position = qt_Matrix * vertexPosition;
}
