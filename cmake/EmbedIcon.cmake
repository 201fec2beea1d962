# Writes OUTPUT, the C++ source of ProgramIcon() (app/ProgramIcon.h): the icon that
# MAKE_SKY draws at each of SIZES, as PNG bytes.
#   cmake -DMAKE_SKY=<make_sky> -DSIZES=16;32 -DOUTPUT=<file.cpp> -P EmbedIcon.cmake
get_filename_component(folder ${OUTPUT} DIRECTORY)
set(pictures "")
set(spans "")
foreach(size IN LISTS SIZES)
  set(png ${folder}/icon-${size}.png)
  file(REMOVE ${png})  # make_sky never replaces a file
  execute_process(COMMAND ${MAKE_SKY} --icon ${png} ${size} RESULT_VARIABLE failed OUTPUT_QUIET)
  if(failed)
    message(FATAL_ERROR "make_sky --icon ${png} ${size} failed")
  endif()
  file(READ ${png} bytes HEX)
  file(REMOVE ${png})
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${bytes}")
  string(APPEND pictures "const std::uint8_t kIcon${size}[] = {\n    ${bytes}};\n")
  string(APPEND spans "kIcon${size}, ")
endforeach()
file(WRITE ${OUTPUT}.new "// Written by cmake/EmbedIcon.cmake: the icon make_sky draws, at the sizes ${SIZES}.
#include \"ProgramIcon.h\"

namespace {
${pictures}}  // namespace

std::vector<std::span<const std::uint8_t>> ProgramIcon() { return {${spans}}; }
")
file(RENAME ${OUTPUT}.new ${OUTPUT})
