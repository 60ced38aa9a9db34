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

# What changed behind the glass is read from Qt Quick's own list of items to
# bring into the scene: only that file sees Qt's private headers.
set(_glass_private_includes)
foreach(_module Quick Qml QmlModels Gui Core)
  get_target_property(_dirs Qt6::${_module}Private INTERFACE_INCLUDE_DIRECTORIES)
  list(APPEND _glass_private_includes ${_dirs})
endforeach()
set_source_files_properties(${CMAKE_SOURCE_DIR}/app/ui/glass/glass_damage.cpp
  TARGET_DIRECTORY velnor_app
  PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON SKIP_PRECOMPILE_HEADERS ON
  INCLUDE_DIRECTORIES "${_glass_private_includes}")
