# Merges the generated files, dat/ and the DejaVu fonts into STAGE_DIR.
# Hidden files (such as .gitkeep) are left out; font names are lowercased.
file(REMOVE_RECURSE ${STAGE_DIR})
file(MAKE_DIRECTORY ${STAGE_DIR})

function(stage_tree from)
  if(NOT IS_DIRECTORY ${from})
    return()
  endif()
  file(GLOB_RECURSE files RELATIVE ${from} ${from}/*)
  foreach(rel ${files})
    if(rel MATCHES "(^|/)\\.")
      continue()
    endif()
    get_filename_component(dir ${rel} DIRECTORY)
    file(COPY ${from}/${rel} DESTINATION ${STAGE_DIR}/${dir})
  endforeach()
endfunction()

stage_tree(${GEN_DIR})
stage_tree(${DAT_DIR})

file(GLOB fonts ${FONT_DIR}/*.ttf)
file(MAKE_DIRECTORY ${STAGE_DIR}/vexaline/fonts)
foreach(font ${fonts})
  get_filename_component(name ${font} NAME)
  string(TOLOWER ${name} lower)
  configure_file(${font} ${STAGE_DIR}/vexaline/fonts/${lower} COPYONLY)
endforeach()
