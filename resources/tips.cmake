# Vo_sm.TXT in the share folder: our tips, kept in UTF-8 here and installed
# in code page 936 with CR LF line ends, as the tips window reads them.
set(KQ_TIPS_SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/tips/Vo_sm.txt)
set(KQ_TIPS_OUTPUT ${KQ_SHARE_OUTPUT}/Vo_sm.TXT)
add_custom_command(
  OUTPUT ${KQ_TIPS_OUTPUT}
  COMMAND ${CMAKE_COMMAND} -DSOURCE=${KQ_TIPS_SOURCE} -DOUTPUT=${KQ_TIPS_OUTPUT}
          -P ${CMAKE_CURRENT_SOURCE_DIR}/tips/encode_tips.cmake
  DEPENDS ${KQ_TIPS_SOURCE} ${CMAKE_CURRENT_SOURCE_DIR}/tips/encode_tips.cmake
  COMMENT "Writing Vo_sm.TXT in code page 936"
  VERBATIM)
add_custom_target(kq_tips ALL DEPENDS ${KQ_TIPS_OUTPUT})
