# The settings pages' view models without a window, over the real notifiers,
# a real settings file and a real SQLite database; the end-to-end tests start
# the stand-in core. The shared core fixture lives with the state tests.
target_link_libraries(${VELNOR_TEST_TARGET} PRIVATE velnor_settings)
target_include_directories(${VELNOR_TEST_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/tests/state)
add_dependencies(${VELNOR_TEST_TARGET} velnor_stand_in_core velnor_native)
target_sources(${VELNOR_TEST_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/tests/state/shell_recorder.cpp)
