# The start-up error screen: its model without a window, and the screen in a
# real window (Xvfb + Mesa OpenGL) for its layout and screenshots.
find_package(Qt6 REQUIRED COMPONENTS Test)
target_link_libraries(${VELNOR_TEST_TARGET} PRIVATE velnor_shell velnor_app Qt6::Test)
target_compile_definitions(${VELNOR_TEST_TARGET} PRIVATE VELNOR_TEST_GUI_APP)
set_tests_properties(shell PROPERTIES
  LABELS "unit;scene"
  ENVIRONMENT "QSG_RHI_BACKEND=opengl;QSG_RENDER_LOOP=basic;QT_QPA_PLATFORM=xcb;GTEST_FILTER=-AppEndToEnd.*"
  ENVIRONMENT_MODIFICATION "ASAN_OPTIONS=string_append::strict_string_checks=0")

# The program itself, started as a user would.
add_dependencies(${VELNOR_TEST_TARGET} VelnorVPN)
# End to end: the program folder staged with the stand-in core and the native library.
add_dependencies(${VELNOR_TEST_TARGET} velnor_stand_in_core velnor_native)
target_compile_definitions(${VELNOR_TEST_TARGET} PRIVATE VELNOR_RUNNER_PATH="$<TARGET_FILE:VelnorVPN>")
# It runs a tray host, moves the pointer, clicks and captures the whole screen,
# so it gets a display of its own: windows of the tests running beside it
# would cover the icon or take the keyboard focus.
add_test(NAME shell_e2e COMMAND sh ${CMAKE_SOURCE_DIR}/tests/support/own_display.sh
  $<TARGET_FILE:${VELNOR_TEST_TARGET}> --gtest_filter=AppEndToEnd.*)
set_tests_properties(shell_e2e PROPERTIES
  LABELS "e2e"
  ENVIRONMENT "QSG_RHI_BACKEND=opengl;QSG_RENDER_LOOP=basic;QT_QPA_PLATFORM=xcb"
  ENVIRONMENT_MODIFICATION "ASAN_OPTIONS=string_append::strict_string_checks=0")

# The error screen under a Simplified Chinese system locale.
add_test(NAME shell_zh COMMAND ${VELNOR_TEST_TARGET} --gtest_filter=InitErrorWindowTest.*)
set_tests_properties(shell_zh PROPERTIES
  LABELS "scene"
  ENVIRONMENT "QSG_RHI_BACKEND=opengl;QSG_RENDER_LOOP=basic;QT_QPA_PLATFORM=xcb;LANGUAGE=zh_CN;LC_ALL=zh_CN.UTF-8;LANG=zh_CN.UTF-8"
  ENVIRONMENT_MODIFICATION "ASAN_OPTIONS=string_append::strict_string_checks=0")
