# The area tests the UI library (QSignalSpy from Qt Test watches change signals).
find_package(Qt6 REQUIRED COMPONENTS Test)
target_link_libraries(${VELNOR_TEST_TARGET} PRIVATE velnor_app Qt6::Test)
# The kit's tests: pure logic without a window, and scenes rendered in a real
# QQuickWindow (Xvfb + Mesa OpenGL; the software renderer cannot run the
# kit's materials).
target_compile_definitions(${VELNOR_TEST_TARGET} PRIVATE VELNOR_TEST_GUI_APP)
set_tests_properties(ui PROPERTIES
  LABELS "unit;scene"
  ENVIRONMENT "QSG_RHI_BACKEND=opengl;QSG_RENDER_LOOP=basic;QT_QPA_PLATFORM=xcb"
  # libxkbcommon-x11 hands strndup strings without a terminator; the strict
  # string check of the sanitizer flags that inside the X connection setup.
  ENVIRONMENT_MODIFICATION "ASAN_OPTIONS=string_append::strict_string_checks=0")

# The glass scenes again on the threaded render loop (the default where the
# app ships), where panes update their nodes on the render thread.
add_test(NAME ui_threaded COMMAND ${VELNOR_TEST_TARGET} --gtest_filter=GlassScene.*)
set_tests_properties(ui_threaded PROPERTIES
  LABELS "scene"
  ENVIRONMENT "QSG_RHI_BACKEND=opengl;QSG_RENDER_LOOP=threaded;QT_QPA_PLATFORM=xcb"
  ENVIRONMENT_MODIFICATION "ASAN_OPTIONS=string_append::strict_string_checks=0")

# The glass blur, the value label's switching blur, the box shadows and the
# popup's content blur measured again at a display scale of 200 %.
add_test(NAME ui_scale2 COMMAND ${VELNOR_TEST_TARGET} --gtest_filter=GlassBlur.*:GlassScene.APaneOnItsPage*:PopupScene.AValueLabelBlurs*:BoxShadowScene.*:PopupScene.TheMorphBlurs*)
set_tests_properties(ui_scale2 PROPERTIES
  LABELS "scene"
  ENVIRONMENT "QSG_RHI_BACKEND=opengl;QSG_RENDER_LOOP=basic;QT_QPA_PLATFORM=xcb;QT_SCALE_FACTOR=2"
  ENVIRONMENT_MODIFICATION "ASAN_OPTIONS=string_append::strict_string_checks=0")

# The simulated on-screen keyboard replaces the platform input context
# through Qt's private input-method hooks: built on its own, so the private
# headers reach that one file only.
get_target_property(_gui_private Qt6::GuiPrivate INTERFACE_INCLUDE_DIRECTORIES)
get_target_property(_core_private Qt6::CorePrivate INTERFACE_INCLUDE_DIRECTORIES)
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/simulated_keyboard.cpp PROPERTIES
  SKIP_UNITY_BUILD_INCLUSION ON SKIP_PRECOMPILE_HEADERS ON
  INCLUDE_DIRECTORIES "${_gui_private};${_core_private}")

# The list separators' pixel realignment again at display scales of 125 % and
# 300 % (a line of one and of two device pixels on fractional boundaries).
foreach(_scale 1.25 3)
  string(REPLACE "." "" _name ${_scale})
  add_test(NAME ui_lists_scale${_name} COMMAND ${VELNOR_TEST_TARGET}
    --gtest_filter=ListScene.Lines*:ListScene.CornersAndLines*)
  set_tests_properties(ui_lists_scale${_name} PROPERTIES
    LABELS "scene"
    ENVIRONMENT "QSG_RHI_BACKEND=opengl;QSG_RENDER_LOOP=basic;QT_QPA_PLATFORM=xcb;QT_SCALE_FACTOR=${_scale}"
    ENVIRONMENT_MODIFICATION "ASAN_OPTIONS=string_append::strict_string_checks=0")
endforeach()
