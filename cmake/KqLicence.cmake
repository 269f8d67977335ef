# The licence is stated once, in LICENSE at the top of the tree: its first
# line names it, its copyright line names the holders. Everything that states
# the licence again (the about window, the AppStream data, the package's
# copyright file) takes it from here, so none can drift from the file.
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE KQ_LICENSE_LINES)
list(GET KQ_LICENSE_LINES 0 KQ_LICENSE_TITLE)
# The SPDX identifier (AppStream, the about window) and the short name of
# Debian's machine-readable copyright format, which calls MIT "Expat".
if(KQ_LICENSE_TITLE STREQUAL "MIT License")
  set(KQ_LICENSE_SPDX MIT)
  set(KQ_LICENSE_DEBIAN Expat)
else()
  message(FATAL_ERROR "LICENSE starts with \"${KQ_LICENSE_TITLE}\": give its SPDX and Debian names in ${CMAKE_CURRENT_LIST_FILE}")
endif()
set(KQ_COPYRIGHT "")
foreach(line IN LISTS KQ_LICENSE_LINES)
  if(line MATCHES "^Copyright \\(c\\) (.+)$")
    set(KQ_COPYRIGHT "${CMAKE_MATCH_1}")
    break()
  endif()
endforeach()
if(KQ_COPYRIGHT STREQUAL "")
  message(FATAL_ERROR "LICENSE has no line \"Copyright (c) YEAR HOLDERS\"")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
