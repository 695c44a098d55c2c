# Libraries of the platform layer (window system, audio, decoders, MIDI, GPU).
pkg_check_modules(VEXALINE_PLATFORM REQUIRED IMPORTED_TARGET
  sdl2 libavformat libavcodec libavutil libswresample libswscale rtmidi alsa egl gl)
target_link_libraries(vexaline_engine PUBLIC PkgConfig::VEXALINE_PLATFORM)
