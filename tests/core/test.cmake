# The core tests start the stand-in core and load the native library from
# the folder of the test program.
add_dependencies(${VELNOR_TEST_TARGET} velnor_stand_in_core velnor_native)
# The pipe's client end, to talk to the native server as the core would.
target_link_libraries(${VELNOR_TEST_TARGET} PRIVATE velnor_pipe)
