# The show's data: every build-time generator (devtools/gen_*.cpp) writes its
# files into one generated folder; that folder, dat/ of the source tree and the
# DejaVu fonts are merged into a staging folder, which the pack writer turns
# into vexaline.dat beside the program. Runs in the default build and again
# whenever a generator, the pack writer or a file under dat/ changes.

set(VEXALINE_GEN_DIR ${CMAKE_BINARY_DIR}/data-gen)
set(VEXALINE_STAGE_DIR ${CMAKE_BINARY_DIR}/data-stage)
set(VEXALINE_FONT_DIR /usr/share/fonts/truetype/dejavu)

# Loose files and the program's output files live in dat/ at run time.
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/dat)

file(GLOB VEXALINE_GENERATORS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/devtools/gen_*.cpp)
file(GLOB_RECURSE VEXALINE_DAT_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/dat/*)
file(GLOB VEXALINE_FONT_FILES CONFIGURE_DEPENDS ${VEXALINE_FONT_DIR}/*.ttf)

set(VEXALINE_GEN_COMMANDS)
set(VEXALINE_GEN_TARGETS)
foreach(src ${VEXALINE_GENERATORS})
  get_filename_component(name ${src} NAME_WE)
  list(APPEND VEXALINE_GEN_COMMANDS COMMAND $<TARGET_FILE:${name}> ${VEXALINE_GEN_DIR})
  list(APPEND VEXALINE_GEN_TARGETS ${name})
endforeach()

add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/vexaline.dat
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${VEXALINE_GEN_DIR}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${VEXALINE_GEN_DIR}
  ${VEXALINE_GEN_COMMANDS}
  COMMAND ${CMAKE_COMMAND} -DGEN_DIR=${VEXALINE_GEN_DIR} -DDAT_DIR=${CMAKE_SOURCE_DIR}/dat
          -DFONT_DIR=${VEXALINE_FONT_DIR} -DSTAGE_DIR=${VEXALINE_STAGE_DIR}
          -P ${CMAKE_SOURCE_DIR}/cmake/stage_data.cmake
  COMMAND $<TARGET_FILE:packwriter> ${VEXALINE_STAGE_DIR} ${CMAKE_BINARY_DIR}/vexaline.dat
  DEPENDS packwriter ${VEXALINE_GEN_TARGETS} ${VEXALINE_DAT_FILES} ${VEXALINE_FONT_FILES}
          ${CMAKE_SOURCE_DIR}/cmake/stage_data.cmake
  COMMENT "Packing the show's data into vexaline.dat"
  VERBATIM)
add_custom_target(vexaline_data ALL DEPENDS ${CMAKE_BINARY_DIR}/vexaline.dat)
