// The typer source: the text typed into its panel's two entries, "^" as a
// line break, rendered once into a grey picture and drawn every frame at the
// pad's position or centred. Text, picture and size are shared by all slots.
#pragma once
#include <cstdint>

#include "picture/picture.h"

struct source_ctx;

struct typer_params {
  int32_t x, y;    // top-left corner of the picture
  int32_t size;    // font size, 8..128 on the panel
  uint8_t centre;  // non-zero: centred
};
static_assert(sizeof(typer_params) == 16, "the block is 16 bytes");

extern typer_params typer_static;
extern char typer_text1[50];
extern char typer_text2[50];
extern picture typer_picture;

void typer_dispatch(uint8_t command, source_ctx* ctx);
// Rebuilds the picture from the two entries (panel callbacks).
void typer_text_refresh();
int32_t typer_size_get();
void typer_size_set(int32_t v);
// Frees the picture (tests).
void typer_reset();
