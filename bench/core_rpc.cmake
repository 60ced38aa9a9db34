# Runs against the stand-in core and loads the native library beside it.
add_dependencies(${VELNOR_BENCH_TARGET} velnor_stand_in_core velnor_native)
target_link_libraries(${VELNOR_BENCH_TARGET} PRIVATE velnor_pipe)
