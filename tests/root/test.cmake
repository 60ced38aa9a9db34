# The application root: its theme cache and rules without a window, and the
# root frame with its start work, link question and safe-mode banner in a
# real window (Xvfb + Mesa OpenGL) through the kit's scene harness.
find_package(Qt6 REQUIRED COMPONENTS Test)
target_sources(${VELNOR_TEST_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/tests/ui/scene_harness.cpp)
target_include_directories(${VELNOR_TEST_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/tests/ui)
target_link_libraries(${VELNOR_TEST_TARGET} PRIVATE velnor_root velnor_manager velnor_app Qt6::Test)
target_compile_definitions(${VELNOR_TEST_TARGET} PRIVATE VELNOR_TEST_GUI_APP)
set_tests_properties(root PROPERTIES
  LABELS "unit;scene"
  ENVIRONMENT "QSG_RHI_BACKEND=opengl;QSG_RENDER_LOOP=basic;QT_QPA_PLATFORM=xcb"
  ENVIRONMENT_MODIFICATION "ASAN_OPTIONS=string_append::strict_string_checks=0")
