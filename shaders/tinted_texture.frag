#version 440
// A premultiplied texture times the vertex colour (already times the opacity).

layout(location = 0) in vec2 coordinate;
layout(location = 1) in vec4 color;
layout(location = 0) out vec4 fragColor;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
};

layout(binding = 1) uniform sampler2D source;

void main()
{
    fragColor = texture(source, coordinate) * color;
}
