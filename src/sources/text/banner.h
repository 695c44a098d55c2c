// The banner source: text files listed in banner\list.txt, rendered with a
// TrueType font and revealed character by character, white on black at the
// bottom centre or at a given position. The rows and their pictures are
// shared by every slot; one lock covers a row's clear, render and blit.
#pragma once
#include <cstdint>

#include "picture/picture.h"

struct source_ctx;

constexpr int BANNER_ROWS = 128;

struct banner_entry {
  uint8_t present;   // the text file was read
  uint8_t* text;     // the whole file
  int32_t length;    // bytes to render; -1 unread
  picture pic;       // 8-bit, its block sized for the whole text at load
  int32_t block_bytes;
  char text_path[128];
  char name[32];
  char key;
  char font[131];
  int32_t size;
  float spacing;
  float shift;
  uint8_t unicode;
};

struct banner_params {
  int32_t entry;      // -1 none
  int32_t start;      // engine_now of the last show
  int32_t time_show;  // reveal duration, ms
  int32_t pos_x;      // -1: centred at the bottom
  int32_t pos_y;
  uint8_t state;      // 0 hidden, 1 shown (reveal restarted), 2 shown
};

extern banner_entry banner_entries[BANNER_ROWS];
extern int32_t banner_count;
extern banner_params banner_static;

void banner_dispatch(uint8_t command, source_ctx* ctx);
// Parses one list line (trimmed, lowercased) into the next row.
void banner_list_entry(const char* line);
// Bytes revealed after `elapsed` ms of a `time_show` reveal of `length` bytes.
int32_t banner_reveal_count(int32_t length, int32_t elapsed, int32_t time_show);
// Frees every row (tests).
void banner_reset();
