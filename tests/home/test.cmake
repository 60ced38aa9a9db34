# The home screens' pieces: the world map's geometry, asset and scene, the
# server groups and node names, the connection toggle and the navigation
# items. The map's scenes render in a real QQuickWindow (Xvfb + Mesa OpenGL).
find_package(Qt6 REQUIRED COMPONENTS Test)
target_link_libraries(${VELNOR_TEST_TARGET} PRIVATE velnor_home Qt6::Test)
target_compile_definitions(${VELNOR_TEST_TARGET} PRIVATE VELNOR_TEST_GUI_APP)
set_tests_properties(home PROPERTIES
  LABELS "unit;scene"
  ENVIRONMENT "QSG_RHI_BACKEND=opengl;QSG_RENDER_LOOP=basic;QT_QPA_PLATFORM=xcb"
  ENVIRONMENT_MODIFICATION "ASAN_OPTIONS=string_append::strict_string_checks=0")
