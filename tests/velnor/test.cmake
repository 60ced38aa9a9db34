# The account tests start the stand-in backend from the folder of the test program.
add_dependencies(${VELNOR_TEST_TARGET} velnor_stand_in_backend)
