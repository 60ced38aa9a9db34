#version 440
// A rectangle of the atlas blur: texture coordinates 0..1 over it.

layout(location = 0) in vec4 vertexPosition;
layout(location = 1) in vec2 vertexCoordinate;
layout(location = 0) out vec2 qt_TexCoord0;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec4 area;
    vec2 stride;
    vec2 inset;
    float sigma;
};

out gl_PerVertex { vec4 gl_Position; };

void main()
{
    qt_TexCoord0 = vertexCoordinate;
    gl_Position = qt_Matrix * vertexPosition;
}
