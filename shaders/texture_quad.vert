#version 440
// A textured quad of the kit: texture coordinates 0..1 over the drawn part.

layout(location = 0) in vec4 vertexPosition;
layout(location = 1) in vec2 vertexCoordinate;
layout(location = 0) out vec2 coordinate;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
};

out gl_PerVertex { vec4 gl_Position; };

void main()
{
    coordinate = vertexCoordinate;
    gl_Position = qt_Matrix * vertexPosition;
}
