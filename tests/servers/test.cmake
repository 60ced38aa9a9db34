# The server list: its view model over the real state (proxy actions, the
# profile's choices and latency results) with the stand-in core started by
# the real CoreService, and its page in a real window (Xvfb + Mesa OpenGL)
# driven by real clicks. The shared core fixture lives with the state tests.
find_package(Qt6 REQUIRED COMPONENTS Test)
target_link_libraries(${VELNOR_TEST_TARGET} PRIVATE velnor_home Qt6::Test)
target_include_directories(${VELNOR_TEST_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/tests/state ${CMAKE_SOURCE_DIR}/tests/ui)
add_dependencies(${VELNOR_TEST_TARGET} velnor_stand_in_core velnor_native)
target_sources(${VELNOR_TEST_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/tests/state/shell_recorder.cpp
  ${CMAKE_SOURCE_DIR}/tests/ui/scene_harness.cpp)
target_compile_definitions(${VELNOR_TEST_TARGET} PRIVATE VELNOR_TEST_GUI_APP)
set_tests_properties(servers PROPERTIES
  LABELS "unit;scene"
  ENVIRONMENT "QSG_RHI_BACKEND=opengl;QSG_RENDER_LOOP=basic;QT_QPA_PLATFORM=xcb"
  ENVIRONMENT_MODIFICATION "ASAN_OPTIONS=string_append::strict_string_checks=0")
