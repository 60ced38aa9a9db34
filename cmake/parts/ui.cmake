# The UI kit's gallery (test tooling): shows the kit and writes a screenshot.
# Registered as a test so a broken kit scene fails the suite.
if(VELNOR_BUILD_APP AND VELNOR_BUILD_TESTS)
  add_executable(velnor_gallery ${CMAKE_SOURCE_DIR}/tools/gallery/gallery_main.cpp
    ${CMAKE_SOURCE_DIR}/tools/gallery/gallery_account_fixture.cpp
    ${CMAKE_SOURCE_DIR}/tools/gallery/gallery_settings_fixture.cpp
    ${CMAKE_SOURCE_DIR}/tools/gallery/gallery_servers_fixture.cpp)
  target_link_libraries(velnor_gallery PRIVATE velnor_settings velnor_root velnor_account velnor_home velnor_manager velnor_shell velnor_app)
  velnor_qml_module(velnor_gallery URI Velnor.Gallery FOLDERS ${CMAKE_SOURCE_DIR}/tools/gallery)
  add_test(NAME gallery COMMAND velnor_gallery ${CMAKE_BINARY_DIR}/gallery.png)
  set_tests_properties(gallery PROPERTIES LABELS scene
    ENVIRONMENT "QSG_RHI_BACKEND=opengl;QT_QPA_PLATFORM=xcb"
    ENVIRONMENT_MODIFICATION "ASAN_OPTIONS=string_append::strict_string_checks=0")
  # Each page of the gallery is a test that writes its screenshot.
  foreach(_page buttons cards chips checks dialogs empty navigation notices sheets sidesheet formsheet safemode
      popup menu scaffold scaffoldsearch scaffoldsheet lists map homeview maphome)
    add_test(NAME gallery_${_page} COMMAND velnor_gallery --page ${_page} ${CMAKE_BINARY_DIR}/gallery_${_page}.png)
    set_tests_properties(gallery_${_page} PROPERTIES LABELS scene
      ENVIRONMENT "QSG_RHI_BACKEND=opengl;QT_QPA_PLATFORM=xcb"
      ENVIRONMENT_MODIFICATION "ASAN_OPTIONS=string_append::strict_string_checks=0")
  endforeach()
  # The settings building blocks: form page, marked row, batch dialog, list editor, selection sheet.
  foreach(_page formbanner formrowerror batchdialog listeditor selectionsheet)
    add_test(NAME gallery_${_page} COMMAND velnor_gallery --page ${_page} ${CMAKE_BINARY_DIR}/gallery_${_page}.png)
    set_tests_properties(gallery_${_page} PROPERTIES LABELS scene
      ENVIRONMENT "QSG_RHI_BACKEND=opengl;QT_QPA_PLATFORM=xcb"
      ENVIRONMENT_MODIFICATION "ASAN_OPTIONS=string_append::strict_string_checks=0")
  endforeach()
  # The account and store screens on fixed state, in English and in Chinese.
  foreach(_page welcome signin register resetpassword plans checkout paymentwait orders referrals account routes tools general portform
      network dnsempty dns dnsaddsheet advanced addedrules ruleform rulepresets ondemand useragents)
    foreach(_locale en zh)
      set(_name gallery_${_page})
      set(_args)
      if(_locale STREQUAL "zh")
        set(_name gallery_${_page}_zh)
        set(_args --locale zh_CN)
      endif()
      add_test(NAME ${_name} COMMAND velnor_gallery --page ${_page} ${_args} ${CMAKE_BINARY_DIR}/${_name}.png)
      set_tests_properties(${_name} PROPERTIES LABELS scene
        ENVIRONMENT "QSG_RHI_BACKEND=opengl;QT_QPA_PLATFORM=xcb"
        ENVIRONMENT_MODIFICATION "ASAN_OPTIONS=string_append::strict_string_checks=0")
    endforeach()
  endforeach()
  # The server list on fixed state, in English and in Chinese.
  foreach(_locale en zh)
    set(_name gallery_servers)
    set(_args)
    if(_locale STREQUAL "zh")
      set(_name gallery_servers_zh)
      set(_args --locale zh_CN)
    endif()
    add_test(NAME ${_name} COMMAND velnor_gallery --page servers ${_args} ${CMAKE_BINARY_DIR}/${_name}.png)
    set_tests_properties(${_name} PROPERTIES LABELS scene
      ENVIRONMENT "QSG_RHI_BACKEND=opengl;QT_QPA_PLATFORM=xcb"
      ENVIRONMENT_MODIFICATION "ASAN_OPTIONS=string_append::strict_string_checks=0")
  endforeach()
endif()
