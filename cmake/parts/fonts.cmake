# The fonts the app ships: the colour emoji font that serves the family
# "Twemoji" and JetBrains Mono for "JetBrainsMono". The files come from
# Debian's packages (scripts/deps/fonts.txt) and go into the app's resources
# as ":/fonts/<file>", each with its licence text as ":/fonts/<name>-LICENSE.txt".
if(NOT VELNOR_BUILD_APP)
  return()
endif()

set(VELNOR_EMOJI_FONT "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf"
    CACHE FILEPATH "Colour emoji font shipped as the family Twemoji")
set(VELNOR_EMOJI_FONT_LICENSE "/usr/share/doc/fonts-noto-color-emoji/copyright"
    CACHE FILEPATH "Licence of the colour emoji font")
set(VELNOR_MONO_FONT_DIR "/usr/share/fonts/truetype/jetbrains-mono"
    CACHE PATH "Folder of the JetBrains Mono font files")
set(VELNOR_MONO_FONT_LICENSES
    "/usr/share/doc/fonts-jetbrains-mono/copyright;/usr/share/common-licenses/Apache-2.0"
    CACHE STRING "Licence texts of JetBrains Mono, joined in this order")

set(_font_dir ${CMAKE_BINARY_DIR}/fonts)
set(_font_files)
function(_velnor_ship_font source name)
  if(NOT EXISTS "${source}")
    message(FATAL_ERROR "Font file ${source} is missing: run scripts/setup.sh (package list scripts/deps/fonts.txt)")
  endif()
  configure_file("${source}" "${_font_dir}/${name}" COPYONLY)
  set(_font_files ${_font_files} "${_font_dir}/${name}" PARENT_SCOPE)
endfunction()
function(_velnor_ship_license name)
  set(_text "")
  foreach(_file IN LISTS ARGN)
    if(NOT EXISTS "${_file}")
      message(FATAL_ERROR "Licence text ${_file} is missing")
    endif()
    file(READ "${_file}" _part)
    string(APPEND _text "${_part}\n")
  endforeach()
  # Written beside and copied only when it changed, so a new configure run
  # does not rebuild the resources.
  file(WRITE "${CMAKE_CURRENT_BINARY_DIR}/${name}-LICENSE.txt.in" "${_text}")
  configure_file("${CMAKE_CURRENT_BINARY_DIR}/${name}-LICENSE.txt.in" "${_font_dir}/${name}-LICENSE.txt" COPYONLY)
  set(_font_files ${_font_files} "${_font_dir}/${name}-LICENSE.txt" PARENT_SCOPE)
endfunction()

_velnor_ship_font("${VELNOR_EMOJI_FONT}" "NotoColorEmoji.ttf")
_velnor_ship_license("NotoColorEmoji" "${VELNOR_EMOJI_FONT_LICENSE}")
foreach(_style Regular Italic SemiBold Bold)
  _velnor_ship_font("${VELNOR_MONO_FONT_DIR}/JetBrainsMono-${_style}.ttf" "JetBrainsMono-${_style}.ttf")
endforeach()
_velnor_ship_license("JetBrainsMono" ${VELNOR_MONO_FONT_LICENSES})

qt_add_resources(velnor_app "velnor_fonts"
  PREFIX "/fonts"
  BASE "${_font_dir}"
  BIG_RESOURCES
  FILES ${_font_files})
