# The native library (pipe server, script evaluation) and the pipe helpers
# that the stand-in core shares with it.
add_subdirectory(${CMAKE_SOURCE_DIR}/native ${CMAKE_BINARY_DIR}/native)
