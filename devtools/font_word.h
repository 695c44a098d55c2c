// Renders a word with DejaVu Sans Bold through our TrueType renderer for the
// build-time mask generators: the largest size from size_max down to
// size_min (in steps of 5) whose coverage picture is at most width_max wide.
#pragma once
#include <cstdio>
#include <filesystem>

#include "picture/picture.h"
#include "picture/truetype_text.h"

// The renderer reads fonts from dat/ of the working folder, so the font is
// copied into a scratch folder (removed afterwards) for the call.
inline bool font_word_render(const char* tool, const std::filesystem::path& scratch, const char* text, int size_max,
                             int size_min, int width_max, picture* word) {
  const char* const font_file = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
  const char* const font_name = "dejavusans-bold.ttf";
  std::error_code ec;
  std::filesystem::create_directories(scratch / "dat", ec);
  std::filesystem::copy_file(font_file, scratch / "dat" / font_name, std::filesystem::copy_options::overwrite_existing,
                             ec);
  if (ec) {
    fprintf(stderr, "%s: cannot copy %s\n", tool, font_file);
    return false;
  }
  const std::filesystem::path home = std::filesystem::current_path();
  std::filesystem::current_path(scratch);
  ft_init();
  bool ok = false;
  for (int size = size_max; size >= size_min && !ok; size -= 5) {
    picture_free(word);
    *word = {};
    if (ft_render_text(text, 0, -1, font_name, uint8_t(size), 1.0f, 1.0f, word, 0, 0, 0) != 0) break;
    ok = word->width <= width_max;
  }
  ft_shutdown();
  std::filesystem::current_path(home);
  std::filesystem::remove_all(scratch, ec);
  return ok && word->pixels;
}
