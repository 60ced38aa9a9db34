# The account and store view models without a window: their rules over
# tables, and their flows against the stand-in backend (QSignalSpy from Qt
# Test watches their signals).
find_package(Qt6 REQUIRED COMPONENTS Test)
target_link_libraries(${VELNOR_TEST_TARGET} PRIVATE velnor_account Qt6::Test)
add_dependencies(${VELNOR_TEST_TARGET} velnor_stand_in_backend)
# The stand-in backend's runner is shared with the account area.
target_sources(${VELNOR_TEST_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/tests/velnor/stand_in_backend.cpp)
target_include_directories(${VELNOR_TEST_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/tests/velnor)
