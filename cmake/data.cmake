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
# The output folders the setup screen's configuration check expects in the
# working folder of `make run`, and the two local pages its links open.
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/avi ${CMAKE_BINARY_DIR}/snap ${CMAKE_BINARY_DIR}/states)
file(WRITE ${CMAKE_BINARY_DIR}/dat/vexaline/web/production.html
     "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>vexaline</title></head>\n"
     "<body><h1>vexaline</h1><p>A real-time video mixing engine for live visual performance.</p></body></html>\n")
file(WRITE ${CMAKE_BINARY_DIR}/dat/vexaline/web/maker.html
     "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>velmor</title></head>\n"
     "<body><h1>velmor</h1><p>The makers of vexaline.</p></body></html>\n")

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
  # Picblur reads GIFs and browse folders from the disk only: loose copies.
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/dat/pictures
  COMMAND ${CMAKE_COMMAND} -E copy ${VEXALINE_GEN_DIR}/pictures/spin.gif ${CMAKE_BINARY_DIR}/dat/pictures/spin.gif
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${VEXALINE_GEN_DIR}/pictures/browse
          ${CMAKE_BINARY_DIR}/dat/pictures/browse
  DEPENDS packwriter ${VEXALINE_GEN_TARGETS} ${VEXALINE_DAT_FILES} ${VEXALINE_FONT_FILES}
          ${CMAKE_SOURCE_DIR}/cmake/stage_data.cmake
  COMMENT "Packing the show's data into vexaline.dat"
  VERBATIM)
add_custom_target(vexaline_data ALL DEPENDS ${CMAKE_BINARY_DIR}/vexaline.dat)

# The clip player's loose demo clips (not packed): made into dat/aviplay/.
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/aviplay_clips.stamp
  COMMAND $<TARGET_FILE:make_clips> ${CMAKE_BINARY_DIR}/dat/aviplay
  COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/aviplay_clips.stamp
  DEPENDS make_clips
  COMMENT "Writing the clip player's demo clips"
  VERBATIM)
add_custom_target(aviplay_clips ALL DEPENDS ${CMAKE_BINARY_DIR}/aviplay_clips.stamp)
