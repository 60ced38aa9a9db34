# The server list and the added rules page live in their screens' libraries.
target_link_libraries(${VELNOR_BENCH_TARGET} PRIVATE velnor_home velnor_account velnor_settings)
