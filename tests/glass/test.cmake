# The area tests the UI library.
target_link_libraries(${VELNOR_TEST_TARGET} PRIVATE velnor_app)
# Glass maths without a GPU, and the frosted fallback on the software
# renderer (this area runs its windows with the software scene graph, where
# no glass program is ever loaded).
target_compile_definitions(${VELNOR_TEST_TARGET} PRIVATE VELNOR_TEST_GUI_APP)
set_tests_properties(glass PROPERTIES
  LABELS "unit;scene"
  ENVIRONMENT "QT_QUICK_BACKEND=software;QSG_RENDER_LOOP=basic;QT_QPA_PLATFORM=xcb"
  ENVIRONMENT_MODIFICATION "ASAN_OPTIONS=string_append::strict_string_checks=0")
