# The emulated PC's BIOS image: make_bios_tables writes the decode tables as
# nasm source, nasm assembles devtools/bios/bios.asm around them into "bios"
# in the build folder (the working folder of `make run` and the tests), and
# make_bios_tables checks the image (size and table slots) before it is kept.
find_program(VEXALINE_NASM nasm)
if(NOT VEXALINE_NASM)
  message(FATAL_ERROR "nasm is needed to build the emulated PC's BIOS (scripts/install-deps.sh installs it)")
endif()
set(VEXALINE_BIOS_DIR ${CMAKE_BINARY_DIR}/bios-build)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/bios
  COMMAND ${CMAKE_COMMAND} -E make_directory ${VEXALINE_BIOS_DIR}
  COMMAND $<TARGET_FILE:make_bios_tables> --tables ${VEXALINE_BIOS_DIR}/bios_tables.inc
  COMMAND ${VEXALINE_NASM} -f bin -I ${VEXALINE_BIOS_DIR}/ -I ${CMAKE_SOURCE_DIR}/devtools/bios/
          -o ${VEXALINE_BIOS_DIR}/bios ${CMAKE_SOURCE_DIR}/devtools/bios/bios.asm
  COMMAND $<TARGET_FILE:make_bios_tables> --check ${VEXALINE_BIOS_DIR}/bios
  COMMAND ${CMAKE_COMMAND} -E copy ${VEXALINE_BIOS_DIR}/bios ${CMAKE_BINARY_DIR}/bios
  DEPENDS make_bios_tables ${CMAKE_SOURCE_DIR}/devtools/bios/bios.asm
  COMMENT "Assembling the emulated PC's BIOS"
  VERBATIM)
add_custom_target(vexaline_bios ALL DEPENDS ${CMAKE_BINARY_DIR}/bios)
