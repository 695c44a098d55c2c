# Libraries of the platform layer (window system, audio, decoders, MIDI, GPU).
pkg_check_modules(VEXALINE_PLATFORM REQUIRED IMPORTED_TARGET sdl2 rtmidi alsa egl gl)
target_link_libraries(vexaline_engine PUBLIC PkgConfig::VEXALINE_PLATFORM)
# The media libraries are loaded when first used (media_libraries.cpp): only
# their headers are taken at build time.
pkg_check_modules(VEXALINE_MEDIA REQUIRED libavformat libavcodec libavutil libswresample libswscale)
target_include_directories(vexaline_engine PRIVATE ${VEXALINE_MEDIA_INCLUDE_DIRS})
target_compile_options(vexaline_engine PRIVATE ${VEXALINE_MEDIA_CFLAGS_OTHER})
target_link_libraries(vexaline_engine PUBLIC ${CMAKE_DL_LIBS})
