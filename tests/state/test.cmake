# The exit and provider tests start the stand-in core and load the native
# library from the folder of the test program.
add_dependencies(${VELNOR_TEST_TARGET} velnor_stand_in_core velnor_native)
# The configuration a build hands to the core is read back with an
# independent YAML reader.
find_package(yaml-cpp REQUIRED)
target_link_libraries(${VELNOR_TEST_TARGET} PRIVATE yaml-cpp)
