# The new user's road through the product: the app started in this process as
# VelnorVPN starts it (the host window with the native plug-ins, the entry
# point and the application root) over a fresh home folder, the stand-in
# backend and the stand-in core, driven by real clicks and keys.
find_package(Qt6 REQUIRED COMPONENTS Test)
target_sources(${VELNOR_TEST_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/tests/velnor/stand_in_backend.cpp
  ${CMAKE_SOURCE_DIR}/tests/ui/simulated_keyboard.cpp)
target_include_directories(${VELNOR_TEST_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/tests/velnor)
target_link_libraries(${VELNOR_TEST_TARGET} PRIVATE velnor_runner_plugins velnor_root velnor_home velnor_shell
  velnor_app Qt6::Test Qt6::Widgets)
# The tray plug-in needs a widgets application, as in VelnorVPN.
target_compile_definitions(${VELNOR_TEST_TARGET} PRIVATE VELNOR_TEST_WIDGETS_APP)
add_dependencies(${VELNOR_TEST_TARGET} velnor_stand_in_backend velnor_stand_in_core velnor_native)
# The harness counts the running QML animations on Qt's unified animation
# timer, a private header: built on its own, so the private headers reach
# that one file only.
get_target_property(_road_core_private Qt6::CorePrivate INTERFACE_INCLUDE_DIRECTORIES)
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/road_harness.cpp PROPERTIES
  SKIP_UNITY_BUILD_INCLUSION ON SKIP_PRECOMPILE_HEADERS ON
  INCLUDE_DIRECTORIES "${_road_core_private}")

# The program folder as the product's: the core, the native library and the
# assets beside the program. The program gets a folder of its own so that the
# stand-in core under the core's name is seen by no other program.
set(_road_dir ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/road)
set_target_properties(${VELNOR_TEST_TARGET} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${_road_dir})
add_custom_command(TARGET ${VELNOR_TEST_TARGET} POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E create_symlink $<TARGET_FILE:velnor_stand_in_core> ${_road_dir}/VelnorCore
  COMMAND ${CMAKE_COMMAND} -E create_symlink $<TARGET_FILE:velnor_stand_in_backend> ${_road_dir}/velnor_stand_in_backend
  COMMAND ${CMAKE_COMMAND} -E create_symlink $<TARGET_FILE:velnor_native> ${_road_dir}/velnor_native.so
  COMMAND ${CMAKE_COMMAND} -E create_symlink ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/data ${_road_dir}/data
  VERBATIM)
# The same program in a folder without the core, for the first start on a
# machine where the core is missing: a hard link, since the program finds its
# folder through its resolved path.
set(_road_nocore_dir ${_road_dir}/nocore)
add_custom_command(TARGET ${VELNOR_TEST_TARGET} POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_road_nocore_dir}
  COMMAND ${CMAKE_COMMAND} -E rm -f ${_road_nocore_dir}/$<TARGET_FILE_NAME:${VELNOR_TEST_TARGET}>
  COMMAND ${CMAKE_COMMAND} -E create_hardlink $<TARGET_FILE:${VELNOR_TEST_TARGET}> ${_road_nocore_dir}/$<TARGET_FILE_NAME:${VELNOR_TEST_TARGET}>
  COMMAND ${CMAKE_COMMAND} -E create_symlink $<TARGET_FILE:velnor_stand_in_backend> ${_road_nocore_dir}/velnor_stand_in_backend
  COMMAND ${CMAKE_COMMAND} -E create_symlink $<TARGET_FILE:velnor_native> ${_road_nocore_dir}/velnor_native.so
  COMMAND ${CMAKE_COMMAND} -E create_symlink ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/data ${_road_nocore_dir}/data
  VERBATIM)

# Each road starts the product once, so each runs in a process of its own, on
# a display of its own (it clicks, types and takes the keyboard focus), in
# English and in Chinese. GNOME's settings (the proxy, the animations) go to
# a key file of the test's scratch home. The product's singletons live until
# the process ends, as in VelnorVPN, so the leak check stays off; the address
# and behaviour checks stay on.
set(_road_environment "QSG_RHI_BACKEND=opengl;QSG_RENDER_LOOP=basic;QT_QPA_PLATFORM=xcb;GSETTINGS_BACKEND=keyfile")
set(_road_zh "LANGUAGE=zh_CN;LC_ALL=zh_CN.UTF-8;LANG=zh_CN.UTF-8")
# The area's own entry is the account road in English.
foreach(_road AccountRoad HomeRoad OfflineRoad NoticesRoad FirstRunRoad LanguageRoad KitRoad SettingsRoad
    FormsRoad KeysHomeRoad KeysFormsRoad MotionRoad DialogsRoad TunRoad ExitRoad GlassRoad StartupErrorRoad ThemeRoad FiguresRoad
    PopupRoad PopupKeysRoad KeyboardRoad ServersRoad StoreRoad FocusRoad ScopeRoad SchemesRefusedRoad TextSizeRoad ReadersRoad
    SystemDarkRoad)
  foreach(_language en zh)
    if(_road STREQUAL "AccountRoad" AND _language STREQUAL "en")
      set(_name road)
    else()
      string(TOLOWER ${_road} _lower)
      set(_name road_${_lower}_${_language})
      set(_program $<TARGET_FILE:${VELNOR_TEST_TARGET}>)
      if(_road STREQUAL "FirstRunRoad")
        set(_program ${_road_nocore_dir}/$<TARGET_FILE_NAME:${VELNOR_TEST_TARGET}>)
      endif()
      add_test(NAME ${_name} COMMAND sh ${CMAKE_SOURCE_DIR}/tests/support/own_display.sh ${_program})
    endif()
    set(_environment ${_road_environment} GTEST_FILTER=ProductRoad.${_road})
    if(_language STREQUAL "zh")
      list(APPEND _environment ${_road_zh})
    else()
      list(APPEND _environment "LANGUAGE=en_US;LC_ALL=en_US.UTF-8;LANG=en_US.UTF-8")
    endif()
    set_tests_properties(${_name} PROPERTIES
      LABELS "scene;e2e"
      ENVIRONMENT "${_environment}"
      ENVIRONMENT_MODIFICATION "ASAN_OPTIONS=string_append::strict_string_checks=0:detect_leaks=0")
  endforeach()
endforeach()
