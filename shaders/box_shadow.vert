#version 440
// A box shadow's quad: the item's own coordinates go along to the fragments.

layout(location = 0) in vec4 vertexPosition;
layout(location = 1) in vec2 vertexLocal;
layout(location = 0) out vec2 local;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec4 shape;
    vec4 outline;
    vec4 corner;
    vec4 color;
};

out gl_PerVertex { vec4 gl_Position; };

void main()
{
    local = vertexLocal;
    gl_Position = qt_Matrix * vertexPosition;
}
