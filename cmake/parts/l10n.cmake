# Message tables and accessors, generated from app/l10n/messages.json at build time.
if(NOT VELNOR_BUILD_APP)
  return()
endif()

find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(_l10n_data ${CMAKE_SOURCE_DIR}/app/l10n/messages.json)
set(_l10n_script ${CMAKE_SOURCE_DIR}/scripts/gen_l10n.py)
set(_l10n_root ${CMAKE_BINARY_DIR}/generated)
set(_l10n_outputs)
foreach(_name l10n messages_en messages_zh_CN app_localizations_object)
  list(APPEND _l10n_outputs ${_l10n_root}/l10n/${_name}.h ${_l10n_root}/l10n/${_name}.cpp)
endforeach()

add_custom_command(
  OUTPUT ${_l10n_outputs}
  COMMAND Python3::Interpreter ${_l10n_script} ${_l10n_data} ${_l10n_root}
  DEPENDS ${_l10n_data} ${_l10n_script}
  COMMENT "Generating the message tables"
  VERBATIM)
add_custom_target(velnor_l10n_generated DEPENDS ${_l10n_outputs})

# The tables and accessors belong to the logic; the QML-facing object to the UI.
set(_l10n_qml_outputs ${_l10n_root}/l10n/app_localizations_object.h ${_l10n_root}/l10n/app_localizations_object.cpp)
set(_l10n_logic_outputs ${_l10n_outputs})
list(REMOVE_ITEM _l10n_logic_outputs ${_l10n_qml_outputs})
target_sources(velnor_logic PRIVATE ${_l10n_logic_outputs})
target_include_directories(velnor_logic PUBLIC ${_l10n_root})
add_dependencies(velnor_logic velnor_l10n_generated)
target_sources(velnor_app PRIVATE ${_l10n_qml_outputs})
