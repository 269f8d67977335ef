# The staff editor started on its own, for test_staff.sh.
add_executable(kq_staff_launcher ${CMAKE_CURRENT_LIST_DIR}/staff_launcher.cpp)
set_target_properties(kq_staff_launcher PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
target_link_libraries(kq_staff_launcher PRIVATE kq_ui kq_platform kq_core kq_flags)
