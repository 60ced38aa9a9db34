# The native sides of the plug-in channels (runner/plugins) with the app's
# facades: a widgets application (the tray menu), windows under Xvfb.
target_link_libraries(${VELNOR_TEST_TARGET} PRIVATE velnor_runner_plugins)
target_compile_definitions(${VELNOR_TEST_TARGET} PRIVATE VELNOR_TEST_WIDGETS_APP)
# The link hand-over starts the real program as the second launch.
target_compile_definitions(${VELNOR_TEST_TARGET} PRIVATE VELNOR_RUNNER="$<TARGET_FILE:VelnorVPN>")
add_dependencies(${VELNOR_TEST_TARGET} VelnorVPN)
