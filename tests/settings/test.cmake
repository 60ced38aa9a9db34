# The settings pages' view models without a window, over the real notifiers,
# a real settings file and a real SQLite database; the end-to-end tests start
# the stand-in core. The shared core fixture lives with the state tests.
target_link_libraries(${VELNOR_TEST_TARGET} PRIVATE velnor_settings)
target_include_directories(${VELNOR_TEST_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/tests/state)
add_dependencies(${VELNOR_TEST_TARGET} velnor_stand_in_core velnor_native)
target_sources(${VELNOR_TEST_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/tests/state/shell_recorder.cpp)
# The pages' scenes in a real window (Xvfb + Mesa OpenGL) through the kit's
# scene harness, driven by real input.
find_package(Qt6 REQUIRED COMPONENTS Test)
target_link_libraries(${VELNOR_TEST_TARGET} PRIVATE Qt6::Test)
target_sources(${VELNOR_TEST_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/tests/ui/scene_harness.cpp)
target_include_directories(${VELNOR_TEST_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/tests/ui)
target_compile_definitions(${VELNOR_TEST_TARGET} PRIVATE VELNOR_TEST_GUI_APP)
set_tests_properties(settings PROPERTIES
  LABELS "unit;scene"
  ENVIRONMENT "QSG_RHI_BACKEND=opengl;QSG_RENDER_LOOP=basic;QT_QPA_PLATFORM=xcb"
  ENVIRONMENT_MODIFICATION "ASAN_OPTIONS=string_append::strict_string_checks=0")
