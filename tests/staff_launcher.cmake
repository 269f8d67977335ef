# The staff editor alone, for the end-to-end script.
add_executable(kq_staff_launcher ${CMAKE_CURRENT_LIST_DIR}/launcher/staff_launcher.cpp)
set_target_properties(kq_staff_launcher PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
target_link_libraries(kq_staff_launcher PRIVATE kq_ui kq_platform kq_core kq_flags Qt6::Widgets)
