# The settings building blocks' state (app/widgets, app/features/form) tested
# without windows; the icon warm-up decodes images, so a GUI application runs.
target_link_libraries(${VELNOR_TEST_TARGET} PRIVATE velnor_app)
target_compile_definitions(${VELNOR_TEST_TARGET} PRIVATE VELNOR_TEST_GUI_APP)
set_tests_properties(widgets PROPERTIES
  LABELS "unit"
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
