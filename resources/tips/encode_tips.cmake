# cmake -DSOURCE=<UTF-8 text> -DOUTPUT=<file> -P encode_tips.cmake
# Writes the text in code page 936 with CR LF line ends. A character that
# code page 936 lacks stops the build instead of turning into "?".
find_program(ICONV iconv REQUIRED)
file(READ "${SOURCE}" text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
set(crlf "${OUTPUT}.utf8")
file(WRITE "${crlf}" "${text}")
execute_process(COMMAND ${ICONV} -f UTF-8 -t CP936 "${crlf}"
                OUTPUT_FILE "${OUTPUT}.tmp" RESULT_VARIABLE rc ERROR_VARIABLE err)
file(REMOVE "${crlf}")
if(NOT rc EQUAL 0)
  file(REMOVE "${OUTPUT}.tmp")
  message(FATAL_ERROR "Vo_sm.TXT: ${err}")
endif()
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
