# The account and store view models without a window: their rules over
# tables, and their flows against the stand-in backend (QSignalSpy from Qt
# Test watches their signals); and the screens in a real window (Xvfb +
# Mesa OpenGL) through the kit's scene harness, driven by real input.
find_package(Qt6 REQUIRED COMPONENTS Test)
target_link_libraries(${VELNOR_TEST_TARGET} PRIVATE velnor_account velnor_manager Qt6::Test)
add_dependencies(${VELNOR_TEST_TARGET} velnor_stand_in_backend)
# The stand-in backend's runner is shared with the account area.
target_sources(${VELNOR_TEST_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/tests/velnor/stand_in_backend.cpp
  ${CMAKE_SOURCE_DIR}/tests/ui/scene_harness.cpp)
target_include_directories(${VELNOR_TEST_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/tests/velnor ${CMAKE_SOURCE_DIR}/tests/ui)
target_compile_definitions(${VELNOR_TEST_TARGET} PRIVATE VELNOR_TEST_GUI_APP)
set_tests_properties(account_screens PROPERTIES
  LABELS "unit;scene"
  ENVIRONMENT "QSG_RHI_BACKEND=opengl;QSG_RENDER_LOOP=basic;QT_QPA_PLATFORM=xcb"
  ENVIRONMENT_MODIFICATION "ASAN_OPTIONS=string_append::strict_string_checks=0")
