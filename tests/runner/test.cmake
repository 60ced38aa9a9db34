# VelnorVPN itself, started as it ships (the stand-in core as its core) and
# ended from outside by signals. It shows its window and the test resizes it
# (xdotool), so it runs on a display of its own.
add_dependencies(${VELNOR_TEST_TARGET} VelnorVPN velnor_stand_in_core velnor_native)
target_compile_definitions(${VELNOR_TEST_TARGET} PRIVATE VELNOR_RUNNER_PATH="$<TARGET_FILE:VelnorVPN>")
set_tests_properties(runner PROPERTIES
  LABELS "e2e"
  ENVIRONMENT "QSG_RHI_BACKEND=opengl;QSG_RENDER_LOOP=basic;QT_QPA_PLATFORM=xcb")
