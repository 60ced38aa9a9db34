# The world map lives in the home screens' module.
target_link_libraries(${VELNOR_BENCH_TARGET} PRIVATE velnor_home)
