# Compiler settings shared by every target of the project.

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  # Most units include a precompiled header, which ccache caches only when
  # told that its defines and the time macros do not change the output.
  # Paths inside the checkout are hashed relative to it and the build folder
  # is left out, so two checkouts of the same sources share their objects.
  set(_velnor_ccache ${CMAKE_COMMAND} -E env CCACHE_SLOPPINESS=pch_defines,time_macros
    CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} CCACHE_NOHASHDIR=1 ${CCACHE_PROGRAM})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${_velnor_ccache})
  set(CMAKE_C_COMPILER_LAUNCHER ${_velnor_ccache})
endif()

find_package(Threads REQUIRED)

# mold links the large sanitized programs two to three times faster than the
# default linker, and every test program is linked on each change of a library.
find_program(VELNOR_MOLD mold)
if(VELNOR_MOLD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_SYSTEM_NAME STREQUAL "Linux")
  add_link_options(-fuse-ld=mold)
endif()

add_library(velnor_options INTERFACE)
target_compile_options(velnor_options INTERFACE
  $<$<CXX_COMPILER_ID:GNU,Clang>:-Wall -Wextra -Wno-unused-parameter>
  # GCC 12 reports a designated initializer that leaves out a member without a
  # default initializer ({.name = n, .type = t} of a record with an optional
  # member) as a missing initializer, though C++20 value-initializes that
  # member by definition: a false positive on the form the code uses most.
  $<$<CXX_COMPILER_ID:GNU>:-Wno-missing-field-initializers>)

# velnor_warnings_are_errors(<target>...): with VELNOR_WERROR, a compiler
# warning in these targets' own sources fails the build (headers of other
# projects are system headers and stay out of it).
function(velnor_warnings_are_errors)
  if(VELNOR_WERROR)
    foreach(_target IN LISTS ARGN)
      target_compile_options(${_target} PRIVATE $<$<CXX_COMPILER_ID:GNU,Clang>:-Werror>)
    endforeach()
  endif()
endfunction()

# velnor_own_warnings_are_errors(<directory>): with VELNOR_WERROR, every target
# that compiles the project's own code, in <directory> and below, fails the
# build on a warning, so that a new library, test area or program is covered
# without a line of its own. Code that Qt generates stays out: the targets of
# its own (a QML module's resources and cache loader, which copy the options of
# the module's target) and the files it adds to ours (moc's collection unit,
# the QML compiled to C++, the type registration). So do directories of other
# projects built in the tree (GoogleTest's sources in a cross build).
function(velnor_own_warnings_are_errors dir)
  if(NOT VELNOR_WERROR)
    return()
  endif()
  get_directory_property(_source_dir DIRECTORY ${dir} SOURCE_DIR)
  cmake_path(IS_PREFIX CMAKE_SOURCE_DIR "${_source_dir}" _ours)
  if(NOT _ours)
    return()
  endif()
  get_directory_property(_targets DIRECTORY ${dir} BUILDSYSTEM_TARGETS)
  foreach(_target IN LISTS _targets)
    get_target_property(_type ${_target} TYPE)
    if(NOT _type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      continue()
    endif()
    if(_target MATCHES "_(qmlcache|resources_[0-9]+)$")
      target_compile_options(${_target} PRIVATE $<$<CXX_COMPILER_ID:GNU,Clang>:-Wno-error>)
      continue()
    endif()
    velnor_warnings_are_errors(${_target})
    # Qt's files among the target's sources (the QML compiled to C++ and the
    # resources under .rcc, the type registration) and moc's unit, which joins
    # the target at generation. Our own generators' output stays in.
    get_target_property(_binary_dir ${_target} BINARY_DIR)
    get_target_property(_sources ${_target} SOURCES)
    set(_generated ${_binary_dir}/${_target}_autogen/mocs_compilation.cpp)
    foreach(_source IN LISTS _sources)
      if(_source MATCHES "/\\.rcc/|_qmltyperegistrations\\.cpp$")
        list(APPEND _generated ${_source})
      endif()
    endforeach()
    set_property(SOURCE ${_generated} TARGET_DIRECTORY ${_target}
      APPEND PROPERTY COMPILE_OPTIONS $<$<CXX_COMPILER_ID:GNU,Clang>:-Wno-error>)
  endforeach()
  get_directory_property(_subdirs DIRECTORY ${dir} SUBDIRECTORIES)
  foreach(_subdir IN LISTS _subdirs)
    velnor_own_warnings_are_errors(${_subdir})
  endforeach()
endfunction()

if(VELNOR_SANITIZE)
  set(_san -fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_compile_options(velnor_options INTERFACE ${_san})
  target_link_options(velnor_options INTERFACE ${_san})
endif()

if(CMAKE_BUILD_TYPE STREQUAL "Debug" AND VELNOR_SANITIZE)
  # Sanitized debug builds are slow enough; -O1 keeps the suite quick. Line
  # tables are all that the sanitizers' stack traces need: -g1 spares the
  # compiler, the linker and the disk the full debug information.
  # Test and benchmark code (targets with VELNOR_DRIVER_CODE set) is built at
  # -O0: it is most of what the build compiles, its optimisation costs about
  # 40 % of its compile time, and the suite's time is spent in the app's code.
  target_compile_options(velnor_options INTERFACE
    $<IF:$<BOOL:$<TARGET_PROPERTY:VELNOR_DRIVER_CODE>>,-O0,-O1>
    $<$<CXX_COMPILER_ID:GNU,Clang>:-g1>)
endif()
