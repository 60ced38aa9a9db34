# The YAML writer's round trip is checked with an independent YAML reader.
find_package(yaml-cpp REQUIRED)
target_link_libraries(${VELNOR_TEST_TARGET} PRIVATE yaml-cpp)
