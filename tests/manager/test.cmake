# The application root's managers (UI library), tested without a window.
target_link_libraries(${VELNOR_TEST_TARGET} PRIVATE velnor_app)
