# The account tests start the stand-in backend and the stand-in core, and load
# the native library, from the folder of the test program.
add_dependencies(${VELNOR_TEST_TARGET} velnor_stand_in_backend velnor_stand_in_core velnor_native)
