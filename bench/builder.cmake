# The YAML writer is measured beside yaml-cpp's emitter.
find_package(yaml-cpp REQUIRED)
target_link_libraries(${VELNOR_BENCH_TARGET} PRIVATE yaml-cpp)
