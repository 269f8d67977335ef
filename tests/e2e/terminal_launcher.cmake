# The clock-in window started on its own, for test_terminal.sh.
add_executable(kq_terminal_launcher ${CMAKE_CURRENT_LIST_DIR}/terminal_launcher.cpp)
set_target_properties(kq_terminal_launcher PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
target_link_libraries(kq_terminal_launcher PRIVATE kq_ui kq_platform kq_core kq_flags)
