# The clock-in terminal's sounds, made at build time into the share folder.
# Without sox there are no sounds and the terminal runs silent; without
# lame there are no prompts.
find_program(KQ_SOX sox)
find_program(KQ_LAME lame)
if(KQ_SOX)
  set(KQ_SOUND_FILES ${KQ_SHARE_OUTPUT}/KQ-01.WAV ${KQ_SHARE_OUTPUT}/KQ-02.WAV)
  set(KQ_SOUND_MP3 "")
  if(KQ_LAME)
    list(APPEND KQ_SOUND_FILES ${KQ_SHARE_OUTPUT}/SBTS.MP3 ${KQ_SHARE_OUTPUT}/XBTS.MP3)
    set(KQ_SOUND_MP3 mp3)
  endif()
  add_custom_command(OUTPUT ${KQ_SOUND_FILES}
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/make_sounds.sh ${KQ_SHARE_OUTPUT} ${KQ_SOUND_MP3}
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/make_sounds.sh
    COMMENT "Making the terminal's sounds"
    VERBATIM)
  add_custom_target(kq_sounds ALL DEPENDS ${KQ_SOUND_FILES})
else()
  message(STATUS "sox not found: the terminal's sounds are not made and it runs silent")
  add_custom_target(kq_sounds)
endif()
