# The confinement tests start the helper's stand-in core; on Windows the
# program also carries a version resource for the product-name look-up.
target_compile_definitions(${VELNOR_TEST_TARGET} PRIVATE VELNOR_CORE_STUB="$<TARGET_FILE:helper_core_stub>")
add_dependencies(${VELNOR_TEST_TARGET} helper_core_stub)
# The elevation tests start a stand-in installer and wait for it.
target_compile_definitions(${VELNOR_TEST_TARGET} PRIVATE VELNOR_INSTALLER_STUB="$<TARGET_FILE:installer_stub>")
add_dependencies(${VELNOR_TEST_TARGET} installer_stub)
if(WIN32)
  enable_language(RC)
  target_sources(${VELNOR_TEST_TARGET} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/version.rc)
  set_tests_properties(platform PROPERTIES RESOURCE_LOCK helper_service)
endif()
