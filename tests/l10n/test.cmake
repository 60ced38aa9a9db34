# The area tests the UI library.
target_link_libraries(${VELNOR_TEST_TARGET} PRIVATE velnor_app)
# The QML test draws a scene under Xvfb and takes a screenshot.
target_compile_definitions(${VELNOR_TEST_TARGET} PRIVATE VELNOR_TEST_GUI_APP)
# libxkbcommon-x11 (opened by Qt's xcb platform plug-in) hands strndup a buffer without a
# final NUL, which ASan's strict string checks report although strndup stops in time.
set_tests_properties(l10n PROPERTIES ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0")
