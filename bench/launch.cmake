# The launch benchmark starts VelnorVPN and the bare Qt Quick floor program
# as separate processes and watches the display for their windows (xcb).
if(NOT TARGET VelnorVPN)
  return()
endif()
add_executable(bench_launch_floor ${CMAKE_CURRENT_SOURCE_DIR}/launch_floor/main.cpp)
target_link_libraries(bench_launch_floor PRIVATE Qt6::Gui Qt6::Quick)
add_dependencies(${VELNOR_BENCH_TARGET} bench_launch_floor VelnorVPN)
target_link_libraries(${VELNOR_BENCH_TARGET} PRIVATE xcb)
target_compile_definitions(${VELNOR_BENCH_TARGET} PRIVATE
  VELNOR_RUNNER_PATH="$<TARGET_FILE:VelnorVPN>"
  VELNOR_LAUNCH_FLOOR_PATH="$<TARGET_FILE:bench_launch_floor>")
