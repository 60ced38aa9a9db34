# The world map: its asset and the private Qt header its mesh builder needs.
#
# "assets/data/velnor_world.json" is built from Natural Earth (world-atlas)
# at build time by tools/world_map/build_world.mjs. The npm packages are those
# of the committed lock file (pinned versions with integrity hashes), installed
# by `npm ci` with package scripts off into the build tree, with npm's cache
# there too. The asset goes into the home module's resources
# (":/assets/data/velnor_world.json", the only copy the app reads) and beside
# the program under "data/app/assets/data/".
if(NOT TARGET velnor_home)
  return()
endif()

# The fill triangles come from Qt's private polygon triangulator: only that
# file sees Qt's private headers.
get_target_property(_map_gui_private Qt6::GuiPrivate INTERFACE_INCLUDE_DIRECTORIES)
get_target_property(_map_core_private Qt6::CorePrivate INTERFACE_INCLUDE_DIRECTORIES)
set_source_files_properties(${CMAKE_SOURCE_DIR}/app/velnor/screens/map/world_map_mesh.cpp
  TARGET_DIRECTORY velnor_home
  PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON SKIP_PRECOMPILE_HEADERS ON
  INCLUDE_DIRECTORIES "${_map_gui_private};${_map_core_private}")

find_program(VELNOR_NODE node)
find_program(VELNOR_NPM npm)
if(NOT VELNOR_NODE OR NOT VELNOR_NPM)
  message(FATAL_ERROR "node and npm build the world map asset: run scripts/setup.sh (scripts/deps/world_map.txt)")
endif()

set(_map_tool ${CMAKE_SOURCE_DIR}/tools/world_map)
set(_map_work ${CMAKE_BINARY_DIR}/world_map)
set(_map_asset ${_map_work}/assets/velnor_world.json)
set(_map_installed ${_map_work}/npm/node_modules/.velnor_installed)

add_custom_command(OUTPUT ${_map_installed}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_map_work}/npm
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${_map_tool}/package.json ${_map_tool}/package-lock.json ${_map_work}/npm/
  COMMAND ${VELNOR_NPM} ci --ignore-scripts --no-audit --no-fund --cache ${_map_work}/npm-cache
  COMMAND ${CMAKE_COMMAND} -E touch ${_map_installed}
  WORKING_DIRECTORY ${_map_work}/npm
  DEPENDS ${_map_tool}/package.json ${_map_tool}/package-lock.json
  COMMENT "Installing the world map's npm packages (lock file, no package scripts)"
  VERBATIM)
add_custom_command(OUTPUT ${_map_asset}
  COMMAND ${VELNOR_NODE} ${_map_tool}/build_world.mjs ${_map_work}/npm/node_modules ${_map_asset}
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${_map_asset}
    ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/data/app/assets/data/velnor_world.json
  DEPENDS ${_map_installed} ${_map_tool}/build_world.mjs
  COMMENT "Building the world map asset from Natural Earth"
  VERBATIM)
add_custom_target(velnor_world_map DEPENDS ${_map_asset})
add_dependencies(velnor_home velnor_world_map)

qt_add_resources(velnor_home "velnor_world_map_asset"
  PREFIX "/assets/data"
  BASE "${_map_work}/assets"
  BIG_RESOURCES
  FILES ${_map_asset})
