# The launch benchmark starts VelnorVPN and the bare Qt Quick floor program
# as separate processes and watches the display for their windows (xcb).
# VelnorVPN runs from a program folder laid out as the product's: the program,
# the stand-in core under the core's name, the native library and the assets;
# the stand-in backend serves the account.
if(NOT TARGET VelnorVPN)
  return()
endif()
if(NOT TARGET velnor_stand_in_core)
  add_subdirectory(${CMAKE_SOURCE_DIR}/tests/fakes/stand_in_core ${CMAKE_BINARY_DIR}/stand_in_core)
endif()
if(NOT TARGET velnor_stand_in_backend)
  add_subdirectory(${CMAKE_SOURCE_DIR}/tests/fakes/stand_in_backend ${CMAKE_BINARY_DIR}/stand_in_backend)
endif()
add_executable(bench_launch_floor ${CMAKE_CURRENT_SOURCE_DIR}/launch_floor/main.cpp)
target_link_libraries(bench_launch_floor PRIVATE Qt6::Gui Qt6::Quick)
add_executable(bench_launch_qml_window ${CMAKE_CURRENT_SOURCE_DIR}/launch_qml_window/main.cpp)
target_link_libraries(bench_launch_qml_window PRIVATE Qt6::Gui Qt6::Qml Qt6::Quick)
add_dependencies(${VELNOR_BENCH_TARGET} bench_launch_floor bench_launch_qml_window VelnorVPN velnor_stand_in_core velnor_stand_in_backend
  velnor_native)
target_sources(${VELNOR_BENCH_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/tests/velnor/stand_in_backend.cpp
  ${CMAKE_SOURCE_DIR}/tests/support/support.cpp)
target_include_directories(${VELNOR_BENCH_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/tests/velnor)
target_compile_definitions(${VELNOR_BENCH_TARGET} PRIVATE VELNOR_TEST_DATA_DIR="${CMAKE_SOURCE_DIR}/tests/data")
find_package(SQLite3 REQUIRED)
target_link_libraries(${VELNOR_BENCH_TARGET} PRIVATE xcb SQLite::SQLite3)
set(_launch_dir ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/launch)
# The program folder the benchmark starts VelnorVPN from: refreshed on every
# build of the benchmark, so that a rebuilt VelnorVPN is never started stale.
add_custom_target(${VELNOR_BENCH_TARGET}_program
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_launch_dir}
  COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:VelnorVPN> ${_launch_dir}/VelnorVPN
  COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:velnor_stand_in_core> ${_launch_dir}/VelnorCore
  COMMAND ${CMAKE_COMMAND} -E create_symlink $<TARGET_FILE:velnor_native> ${_launch_dir}/velnor_native.so
  COMMAND ${CMAKE_COMMAND} -E create_symlink ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/data ${_launch_dir}/data
  VERBATIM)
add_dependencies(${VELNOR_BENCH_TARGET}_program VelnorVPN velnor_stand_in_core velnor_native)
add_dependencies(${VELNOR_BENCH_TARGET} ${VELNOR_BENCH_TARGET}_program)
target_compile_definitions(${VELNOR_BENCH_TARGET} PRIVATE
  VELNOR_RUNNER_PATH="${_launch_dir}/VelnorVPN"
  VELNOR_LAUNCH_FLOOR_PATH="$<TARGET_FILE:bench_launch_floor>"
  VELNOR_LAUNCH_QML_WINDOW_PATH="$<TARGET_FILE:bench_launch_qml_window>")
