# The runner's Windows resources (icon 101, version record, manifest), made
# from runner/windows/VelnorVPN.rc.in. A Windows build of the runner links
# them; the cross build, which has no Qt, links them into a test program that
# reads them back under Wine.
if(NOT WIN32)
  return()
endif()
set(VELNOR_FILE_VERSION "4,2,4,56762" CACHE STRING "Fixed file and product version of VelnorVPN.exe")
set(VELNOR_VERSION_TEXT "4.2.4+2026102202" CACHE STRING "Version text of VelnorVPN.exe")
set(VELNOR_RUNNER_ICON ${CMAKE_SOURCE_DIR}/app/assets/images/tray/windows/status_1.ico)
set(VELNOR_RUNNER_MANIFEST ${CMAKE_SOURCE_DIR}/runner/windows/VelnorVPN.exe.manifest)
set(_runner_rc ${CMAKE_BINARY_DIR}/runner/VelnorVPN.rc)
configure_file(${CMAKE_SOURCE_DIR}/runner/windows/VelnorVPN.rc.in ${_runner_rc} @ONLY)
enable_language(RC)
if(TARGET VelnorVPN)
  target_sources(VelnorVPN PRIVATE ${_runner_rc})
endif()
if(VELNOR_BUILD_TESTS)
  add_executable(test_runner_resources ${CMAKE_SOURCE_DIR}/tests/runner/resources_test_win.cpp ${_runner_rc})
  target_link_libraries(test_runner_resources PRIVATE velnor_platform GTest::gtest_main version)
  target_compile_definitions(test_runner_resources PRIVATE UNICODE _UNICODE)
  add_test(NAME runner_resources COMMAND test_runner_resources)
endif()
