# One place for the flags every target of the project shares.
add_library(kq_flags INTERFACE)
target_compile_features(kq_flags INTERFACE cxx_std_20)
target_compile_options(kq_flags INTERFACE
  -Wall -Wextra -Wpedantic -Wold-style-cast -Wnon-virtual-dtor)
target_compile_definitions(kq_flags INTERFACE
  QT_NO_CAST_FROM_ASCII QT_NO_CAST_FROM_BYTEARRAY QT_NO_CONTEXTLESS_CONNECT)
if(KQ_WERROR)
  target_compile_options(kq_flags INTERFACE -Werror)
endif()
if(KQ_SANITIZE)
  target_compile_options(kq_flags INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(kq_flags INTERFACE -fsanitize=address,undefined)
endif()
if(KQ_FUZZ)
  # Coverage for the fuzzer in every file it reaches; the targets link the
  # fuzzer's own main.
  target_compile_options(kq_flags INTERFACE
    -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g)
  target_link_options(kq_flags INTERFACE -fsanitize=address,undefined)
endif()

# Adds one Qt Test window test: tests/ui/<name>.cpp, run without a display.
function(kq_add_ui_test name)
  add_executable(${name} ${ARGN})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  target_link_libraries(${name} PRIVATE kq_ui kq_platform kq_test_support Qt6::Test kq_flags)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES LABELS ui
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;KQ_RESOURCES=${CMAKE_BINARY_DIR}/share/kq")
endfunction()
