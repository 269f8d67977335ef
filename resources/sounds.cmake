# The clock-in terminal's sounds, made at build time beside the program.
# Without sox there are no sounds and the terminal runs silent; without
# lame there are no prompts.
find_program(KQ_SOX sox)
find_program(KQ_LAME lame)
if(KQ_SOX)
  set(KQ_SOUND_FILES ${CMAKE_BINARY_DIR}/bin/KQ-01.WAV ${CMAKE_BINARY_DIR}/bin/KQ-02.WAV)
  set(KQ_SOUND_MP3 "")
  if(KQ_LAME)
    list(APPEND KQ_SOUND_FILES ${CMAKE_BINARY_DIR}/bin/SBTS.MP3 ${CMAKE_BINARY_DIR}/bin/XBTS.MP3)
    set(KQ_SOUND_MP3 mp3)
  endif()
  add_custom_command(OUTPUT ${KQ_SOUND_FILES}
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/make_sounds.sh ${CMAKE_BINARY_DIR}/bin ${KQ_SOUND_MP3}
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/make_sounds.sh
    COMMENT "Making the terminal's sounds"
    VERBATIM)
  add_custom_target(kq_sounds ALL DEPENDS ${KQ_SOUND_FILES})
else()
  message(STATUS "sox not found: the terminal's sounds are not made and it runs silent")
  add_custom_target(kq_sounds)
endif()
