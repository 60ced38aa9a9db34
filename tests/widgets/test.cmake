# The settings building blocks' state (app/widgets, app/features/form) tested
# without windows, and their rows in a real window (the kit's scene harness;
# Xvfb + Mesa OpenGL, as the kit's own scene tests).
find_package(Qt6 REQUIRED COMPONENTS Test)
target_sources(${VELNOR_TEST_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/tests/ui/scene_harness.cpp)
target_link_libraries(${VELNOR_TEST_TARGET} PRIVATE velnor_forms Qt6::Test)
target_compile_definitions(${VELNOR_TEST_TARGET} PRIVATE VELNOR_TEST_GUI_APP)
set_tests_properties(widgets PROPERTIES
  LABELS "unit;scene"
  ENVIRONMENT "QSG_RHI_BACKEND=opengl;QSG_RENDER_LOOP=basic;QT_QPA_PLATFORM=xcb"
  ENVIRONMENT_MODIFICATION "ASAN_OPTIONS=string_append::strict_string_checks=0")
