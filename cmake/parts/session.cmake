# Core sessions end to end: a build of the helper that accepts exactly the
# stand-in core, in a folder of its own beside a copy of that core, for the
# session tests and the session benchmark.
if(WIN32 OR NOT VELNOR_BUILD_SERVICE OR NOT VELNOR_BUILD_APP)
  return()
endif()
if(NOT TARGET test_session AND NOT TARGET bench_session)
  return()
endif()
# A benchmark build without tests still needs the stand-in programs.
if(NOT TARGET velnor_stand_in_core)
  add_subdirectory(${CMAKE_SOURCE_DIR}/tests/fakes ${CMAKE_BINARY_DIR}/tests/fakes)
endif()
set(_session_dir ${CMAKE_BINARY_DIR}/bin/session_e2e)
set(_session_digest ${CMAKE_BINARY_DIR}/session_e2e/core_digest.cpp)
add_custom_command(OUTPUT ${_session_digest} ${_session_dir}/VelnorCore
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_session_dir}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:velnor_stand_in_core> ${_session_dir}/VelnorCore
  COMMAND ${CMAKE_COMMAND} -DCORE=${_session_dir}/VelnorCore -DTEMPLATE=${VELNOR_HELPER_DIGEST_TEMPLATE}
          -DOUTPUT=${_session_digest} -P ${CMAKE_SOURCE_DIR}/cmake/core_digest.cmake
  DEPENDS velnor_stand_in_core ${VELNOR_HELPER_DIGEST_TEMPLATE} ${CMAKE_SOURCE_DIR}/cmake/core_digest.cmake
  COMMENT "Digest of the stand-in core for the session helper")
velnor_add_helper_executable(session_e2e_helper ${_session_digest})
set_target_properties(session_e2e_helper PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY ${_session_dir} OUTPUT_NAME VelnorHelperService)
foreach(_target test_session bench_session)
  if(TARGET ${_target})
    add_dependencies(${_target} session_e2e_helper velnor_stand_in_core velnor_native)
    target_compile_definitions(${_target} PRIVATE VELNOR_SESSION_E2E_DIR="${_session_dir}")
  endif()
endforeach()
# The direct launch's confinement test runs the helper's stand-in core, which
# starts processes of its own.
if(TARGET test_session AND TARGET helper_core_stub)
  add_dependencies(test_session helper_core_stub)
  target_compile_definitions(test_session PRIVATE VELNOR_CORE_STUB="$<TARGET_FILE:helper_core_stub>")
endif()
