# velnor_glob_sources(<out-var> <dir>): every .cpp below <dir>, with platform
# variants picked by suffix (_win.cpp on Windows, _posix.cpp elsewhere).
function(velnor_glob_sources out dir)
  file(GLOB_RECURSE _all CONFIGURE_DEPENDS ${dir}/*.cpp)
  set(_picked)
  foreach(_f IN LISTS _all)
    if(_f MATCHES "_win\\.cpp$")
      if(WIN32)
        list(APPEND _picked ${_f})
      endif()
    elseif(_f MATCHES "_posix\\.cpp$")
      if(NOT WIN32)
        list(APPEND _picked ${_f})
      endif()
    else()
      list(APPEND _picked ${_f})
    endif()
  endforeach()
  set(${out} ${_picked} PARENT_SCOPE)
endfunction()

# velnor_precompile_headers(<target> <header>...): the target's precompiled
# headers, unless VELNOR_PCH is off (a build without them shows a source that
# compiles only because the precompiled header brought in what it uses).
function(velnor_precompile_headers target)
  if(VELNOR_PCH)
    target_precompile_headers(${target} PRIVATE ${ARGN})
  endif()
endfunction()

# velnor_reuse_precompiled_headers(<target> <from>): the precompiled headers of
# <from>, unless VELNOR_PCH is off.
function(velnor_reuse_precompiled_headers target from)
  if(VELNOR_PCH)
    target_precompile_headers(${target} REUSE_FROM ${from})
  endif()
endfunction()

# QML modules. Every module's qmldir and type information go below
# ${VELNOR_QML_DIR} (<build>/qml/<URI as folders>), where qmllint and
# qmlcachegen find them; in the program the module sits in the resources under
# qrc:/qt-project.org/imports, which the QML engine searches by default.
set(VELNOR_QML_DIR ${CMAKE_BINARY_DIR}/qml)
set(QT_QML_OUTPUT_DIRECTORY ${VELNOR_QML_DIR})

# velnor_qml_module(<target> URI <uri> FOLDERS <folder>... [DEPENDENCIES <uri>...])
#
# DEPENDENCIES names the modules whose C++ types the module's types derive
# from (beyond Qt Quick), so qmllint and qmlcachegen resolve them.
#
# Makes <target> the QML module <uri> 1.0: every .qml below the folders is compiled ahead by qmlcachegen and checked by qmllint (the
# `qml` test), and the C++ types of <target> marked QML_ELEMENT,
# QML_SINGLETON or QML_FOREIGN register under <uri>. Inside the module the QML
# files lie side by side whatever their folders (qrc:/qt-project.org/imports/
# Velnor/Settings/GeneralPage.qml), so their names must differ.
#
# When <target> does not exist yet, it becomes a library (shared in the sanitizer build) of the
# folders' C++ sources on top of velnor_app (a screen area: its view models
# beside their QML), and those folders leave velnor_app; call it in
# app/CMakeLists.txt above velnor_app. An existing target (velnor_app for the
# kit, a program, a test program) only gains the QML.
#
# The module has no plug-in: a program keeps its types by calling the
# generated `void qml_register_types_<uri with _ for .>()` or taking its
# address (UiKit::registerTypes() does that for Velnor.Ui).
function(velnor_qml_module target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "URI" "FOLDERS;DEPENDENCIES")
  if(NOT arg_URI OR NOT arg_FOLDERS OR arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "velnor_qml_module(${target} URI <uri> FOLDERS <folder>...)")
  endif()
  set(_qml)
  set(_names)
  set(_folders)
  set(_sources)
  # A new screen area leaves out the folders that an earlier area took (a
  # module of velnor/screens/home called before one of velnor/screens).
  set(_taken_before FALSE)
  if(NOT TARGET ${target})
    set(_taken_before TRUE)
  endif()
  get_property(_earlier GLOBAL PROPERTY VELNOR_QML_MODULE_FOLDERS)
  foreach(_folder IN LISTS arg_FOLDERS)
    get_filename_component(_folder ${_folder} ABSOLUTE)
    list(APPEND _folders ${_folder})
    file(GLOB_RECURSE _found CONFIGURE_DEPENDS ${_folder}/*.qml)
    if(_taken_before)
      velnor_drop_taken_files(_found "${_earlier}" ${_found})
    endif()
    foreach(_file IN LISTS _found)
      # Flat inside the module: a QML file sees the module's C++ types and
      # its other QML types only from the module's own folder.
      get_filename_component(_name ${_file} NAME)
      if(_name IN_LIST _names)
        message(FATAL_ERROR "${_file}: the QML module ${arg_URI} has another ${_name}; type names must differ")
      endif()
      list(APPEND _names ${_name})
      set_source_files_properties(${_file} PROPERTIES QT_RESOURCE_ALIAS ${_name})
      # A file that starts with "pragma Singleton" is the module's singleton.
      file(STRINGS ${_file} _singleton REGEX "^pragma Singleton" LIMIT_COUNT 1)
      if(_singleton)
        set_source_files_properties(${_file} PROPERTIES QT_QML_SINGLETON_TYPE TRUE)
      endif()
      list(APPEND _qml ${_file})
    endforeach()
    if(NOT TARGET ${target})
      velnor_glob_sources(_cpp ${_folder})
      file(GLOB_RECURSE _headers CONFIGURE_DEPENDS ${_folder}/*.h)
      velnor_drop_taken_files(_own "${_earlier}" ${_cpp} ${_headers})
      list(APPEND _sources ${_own})
    endif()
  endforeach()

  if(NOT TARGET ${target})
    add_library(${target} ${VELNOR_LIBRARY_TYPE} ${_sources})
    target_link_libraries(${target} PUBLIC velnor_app)
    velnor_precompile_headers(${target} ${CMAKE_SOURCE_DIR}/cmake/pch.h)
    set_property(GLOBAL APPEND PROPERTY VELNOR_QML_MODULE_FOLDERS ${_folders})
    set_property(GLOBAL APPEND PROPERTY VELNOR_SCREEN_MODULES ${target})
  endif()

  qt_add_qml_module(${target}
    URI ${arg_URI}
    VERSION 1.0
    NO_PLUGIN
    RESOURCE_PREFIX /qt-project.org/imports
    # Our types derive from Qt Quick's (QQuickItem, QColor and the like).
    DEPENDENCIES QtQuick ${arg_DEPENDENCIES}
    QML_FILES ${_qml})

  # Qt 6.4's generated registration includes each registered header by its
  # bare name (<glyph_icon.h>): only that file sees the folders that hold them.
  set(_header_dirs)
  foreach(_folder IN LISTS _folders)
    file(GLOB_RECURSE _headers CONFIGURE_DEPENDS ${_folder}/*.h)
    if(_taken_before)
      velnor_drop_taken_files(_headers "${_earlier}" ${_headers})
    endif()
    foreach(_header IN LISTS _headers)
      get_filename_component(_dir ${_header} DIRECTORY)
      list(APPEND _header_dirs ${_dir})
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES _header_dirs)
  get_target_property(_binary_dir ${target} BINARY_DIR)
  set_source_files_properties(${_binary_dir}/${target}_qmltyperegistrations.cpp
    PROPERTIES INCLUDE_DIRECTORIES "${_header_dirs}")
  # For the `qml` test: each file with its module and whether a library
  # (which has C++ types of its own) backs the module.
  get_target_property(_type ${target} TYPE)
  set(_kind program)
  if(_type MATCHES "^(STATIC|SHARED)_LIBRARY$")
    set(_kind library)
  endif()
  foreach(_file IN LISTS _qml)
    set_property(GLOBAL APPEND PROPERTY VELNOR_QML_FILES "${_file}\t${arg_URI}\t${_kind}")
  endforeach()
endfunction()

# True in <out> when <file> lies below a folder that a screen-area module
# (velnor_qml_module with a new target) has taken.
function(velnor_in_qml_module out file)
  get_property(_folders GLOBAL PROPERTY VELNOR_QML_MODULE_FOLDERS)
  set(_inside FALSE)
  foreach(_folder IN LISTS _folders)
    string(FIND "${file}" "${_folder}/" _at)
    if(_at EQUAL 0)
      set(_inside TRUE)
    endif()
  endforeach()
  set(${out} ${_inside} PARENT_SCOPE)
endfunction()

# Writes <file>: every .qml that a QML module of the build holds, one a line
# with its module's URI and `library` or `program` (what backs the module),
# for the `qml` test. Runs when the top directory is done, after every
# velnor_qml_module call.
function(velnor_write_qml_file_list file)
  get_property(_files GLOBAL PROPERTY VELNOR_QML_FILES)
  list(SORT _files)
  list(JOIN _files "\n" _text)
  file(CONFIGURE OUTPUT ${file} CONTENT "${_text}\n" @ONLY)
endfunction()

# <out>: the files of ARGN below none of <folders> (the folders that earlier
# screen-area modules took).
function(velnor_drop_taken_files out folders)
  set(_kept)
  foreach(_file IN LISTS ARGN)
    set(_inside FALSE)
    foreach(_folder IN LISTS folders)
      string(FIND "${_file}" "${_folder}/" _at)
      if(_at EQUAL 0)
        set(_inside TRUE)
      endif()
    endforeach()
    if(NOT _inside)
      list(APPEND _kept ${_file})
    endif()
  endforeach()
  set(${out} ${_kept} PARENT_SCOPE)
endfunction()
