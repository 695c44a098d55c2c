// Text into 8-bit grey pictures with TrueType fonts (FreeType): fonts come
// from the data pack's raw entries or from dat/, are opened once and kept.
#pragma once
#include <cstdint>

#include "picture/picture.h"

constexpr int FT_FONT_CACHE_MAX = 32;

void ft_init();
// Renders `length` bytes of text (-1: up to its zero) into pic as an 8-bit
// grey picture. wide: two bytes per character, low byte first. size: the
// character size in points at 96 dpi. advance_factor scales each glyph's
// advance; line_factor x size is the line advance. keep: draw into the
// picture's existing pixels (the caller guarantees their size). 0 on success,
// 1 on failure. Calls are serialised: render workers may call it at once.
int ft_render_text(const char* text, uint8_t wide, int length, const char* font, uint8_t size, float advance_factor,
                   float line_factor, picture* pic, int margin_x, int margin_y, uint8_t keep);
void ft_shutdown();
