# The glass program: our own vertex and fragment programs, compiled to
# ".qsb" packages and put into the app's resources as
# ":/shaders/liquid_glass.vert.qsb" and ":/shaders/liquid_glass.frag.qsb"; the
# glass drawn without the program ":/shaders/glass_fallback.frag.qsb"; the
# atlas blur ":/shaders/glass_blur.vert.qsb" and ":/shaders/glass_blur.frag.qsb";
# and the kit's textured quads ":/shaders/texture_quad.vert.qsb" and
# ":/shaders/texture_quad.frag.qsb"; the tinted atlas geometry that surfaces
# and icons share ":/shaders/tinted_texture.vert.qsb" and
# ":/shaders/tinted_texture.frag.qsb"; the kit's blurred box shadows
# ":/shaders/box_shadow.vert.qsb" and ":/shaders/box_shadow.frag.qsb".
if(NOT VELNOR_BUILD_APP)
  return()
endif()

qt_add_shaders(velnor_app "velnor_glass_shaders"
  BATCHABLE
  PREFIX "/shaders"
  BASE ${CMAKE_SOURCE_DIR}/shaders
  FILES
    ${CMAKE_SOURCE_DIR}/shaders/liquid_glass.vert
    ${CMAKE_SOURCE_DIR}/shaders/liquid_glass.frag
    ${CMAKE_SOURCE_DIR}/shaders/glass_fallback.frag
    ${CMAKE_SOURCE_DIR}/shaders/glass_blur.vert
    ${CMAKE_SOURCE_DIR}/shaders/glass_blur.frag
    ${CMAKE_SOURCE_DIR}/shaders/texture_quad.vert
    ${CMAKE_SOURCE_DIR}/shaders/texture_quad.frag
    ${CMAKE_SOURCE_DIR}/shaders/tinted_texture.vert
    ${CMAKE_SOURCE_DIR}/shaders/tinted_texture.frag
    ${CMAKE_SOURCE_DIR}/shaders/box_shadow.vert
    ${CMAKE_SOURCE_DIR}/shaders/box_shadow.frag)
