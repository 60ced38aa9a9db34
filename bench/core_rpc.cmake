# Runs against the stand-in core and loads the native library beside it.
if(NOT TARGET velnor_stand_in_core)
  add_subdirectory(${CMAKE_SOURCE_DIR}/tests/fakes/stand_in_core ${CMAKE_BINARY_DIR}/stand_in_core)
endif()
add_dependencies(${VELNOR_BENCH_TARGET} velnor_stand_in_core velnor_native)
target_link_libraries(${VELNOR_BENCH_TARGET} PRIVATE velnor_pipe)
