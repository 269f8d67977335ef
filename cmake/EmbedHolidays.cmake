# cmake -DINPUT=... -DOUTPUT=... -P EmbedHolidays.cmake
# Compiles the shipped holiday table into the core as bytes, so the program
# needs no file beside it to offer the official years.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
string(REGEX REPLACE "(('\\\\x[0-9a-f][0-9a-f]',){16})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}.new"
  "// Made by the build from resources/holidays/cn-holidays.txt.\n"
  "namespace kq {\n"
  "extern const char kShippedHolidayBytes[];\n"
  "extern const unsigned long kShippedHolidaySize;\n"
  "const char kShippedHolidayBytes[] = {\n${bytes}'\\0'};\n"
  "const unsigned long kShippedHolidaySize = ${size}UL;\n"
  "} // namespace kq\n")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
