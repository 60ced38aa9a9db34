# Tests of the helper service (no Qt): unit tests of its logic, and on Linux an
# end-to-end run of a test build of the helper with the stand-in core.
if(NOT VELNOR_BUILD_SERVICE OR NOT VELNOR_BUILD_TESTS)
  return()
endif()

set(_svc_tests ${CMAKE_SOURCE_DIR}/service/tests)
if(NOT TARGET GTest::gtest)
  find_package(GTest REQUIRED)
endif()

# Unit tests: the helper's logic with a fixed test digest.
file(WRITE ${CMAKE_BINARY_DIR}/service/test_core_digest.cpp.new
  "#include \"service/managed_core.h\"\nnamespace helper { const std::string_view CORE_SHA256 = \"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef\"; }\n")
file(COPY_FILE ${CMAKE_BINARY_DIR}/service/test_core_digest.cpp.new ${CMAKE_BINARY_DIR}/service/test_core_digest.cpp ONLY_IF_DIFFERENT)
add_executable(test_service ${_svc_tests}/helper_command_test.cpp ${_svc_tests}/helper_routes_test.cpp
  ${_svc_tests}/http_request_test.cpp ${_svc_tests}/managed_core_test.cpp
  ${CMAKE_BINARY_DIR}/service/test_core_digest.cpp)
target_link_libraries(test_service PRIVATE velnor_service_core GTest::gmock GTest::gtest_main)
add_test(NAME service COMMAND test_service)
set_tests_properties(service PROPERTIES LABELS unit)

if(NOT TARGET helper_core_stub)
  return()
endif()

# End to end: a helper built with the stand-in core's digest, in a folder of
# its own beside a copy of that core. On Windows (under Wine here) it runs as
# a registered service.
set(_e2e_dir ${CMAKE_BINARY_DIR}/bin/helper_e2e)
set(_e2e_digest ${CMAKE_BINARY_DIR}/service/helper_e2e_core_digest.cpp)
set(_e2e_core ${_e2e_dir}/VelnorCore${CMAKE_EXECUTABLE_SUFFIX})
add_custom_command(OUTPUT ${_e2e_digest} ${_e2e_core}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_e2e_dir}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:helper_core_stub> ${_e2e_core}
  COMMAND ${CMAKE_COMMAND} -DCORE=${_e2e_core} -DTEMPLATE=${VELNOR_HELPER_DIGEST_TEMPLATE}
          -DOUTPUT=${_e2e_digest} -P ${CMAKE_SOURCE_DIR}/cmake/core_digest.cmake
  DEPENDS helper_core_stub ${VELNOR_HELPER_DIGEST_TEMPLATE} ${CMAKE_SOURCE_DIR}/cmake/core_digest.cmake
  COMMENT "Digest of the stand-in core for the helper's end-to-end test")
velnor_add_helper_executable(helper_e2e_service ${_e2e_digest})
set_target_properties(helper_e2e_service PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY ${_e2e_dir} OUTPUT_NAME VelnorHelperService)

if(WIN32)
  set(_e2e_test ${_svc_tests}/e2e/helper_e2e_win_test.cpp)
else()
  set(_e2e_test ${_svc_tests}/e2e/helper_e2e_test.cpp)
endif()
add_executable(test_helper_e2e ${_e2e_test} ${_svc_tests}/e2e/http_probe.cpp)
target_link_libraries(test_helper_e2e PRIVATE velnor_service_core GTest::gmock GTest::gtest_main)
target_sources(test_helper_e2e PRIVATE ${CMAKE_BINARY_DIR}/service/test_core_digest.cpp)
target_compile_definitions(test_helper_e2e PRIVATE
  VELNOR_E2E_HELPER="$<TARGET_FILE:helper_e2e_service>" VELNOR_E2E_CORE="${_e2e_core}")
add_dependencies(test_helper_e2e helper_e2e_service)
add_test(NAME helper_e2e COMMAND test_helper_e2e)
set_tests_properties(helper_e2e PROPERTIES LABELS e2e)
if(WIN32)
  # The app's own pipe server serves the core's pipe.
  target_sources(test_helper_e2e PRIVATE ${CMAKE_SOURCE_DIR}/native/pipe_server_win.cpp)
  target_link_libraries(test_helper_e2e PRIVATE velnor_pipe advapi32)
  # The helper's runtime key and service name are one per system.
  set_tests_properties(helper_e2e PROPERTIES RESOURCE_LOCK helper_service)
endif()
