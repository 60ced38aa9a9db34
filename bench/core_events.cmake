# The event flood comes from the stand-in core, which loads the native library beside it.
if(NOT TARGET velnor_stand_in_core)
  add_subdirectory(${CMAKE_SOURCE_DIR}/tests/fakes/stand_in_core ${CMAKE_BINARY_DIR}/stand_in_core)
endif()
add_dependencies(${VELNOR_BENCH_TARGET} velnor_stand_in_core velnor_native)
