# The added rules page's search lives in the settings screens' library.
target_link_libraries(${VELNOR_BENCH_TARGET} PRIVATE velnor_settings)
