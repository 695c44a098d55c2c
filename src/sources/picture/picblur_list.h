// The picblur source's picture list, shared by its slots: still pictures,
// animated GIFs and browse folders from list files under pictures\, load
// lines and announced pictures. On-demand entries hold their pixels only
// while a slot shows them, counted in refs; a lock per entry makes the test
// of refs and the making of the pixels happen once when two render workers
// take one entry in the same frame.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>

#include "core/frames.h"
#include "picture/gif_file.h"
#include "picture/picture.h"

struct picblur_params;

constexpr int32_t PICBLUR_FILE_MAX = 1024;
constexpr int PICBLUR_NAME_SIZE = 128;
constexpr int PICBLUR_TITLE_SIZE = 32;
constexpr int PICBLUR_FOLDER_SIZE = 131;

struct picblur_file {
  uint8_t browse;
  uint8_t animated;
  uint8_t group;
  uint8_t on_demand;
  ::picture picture;
  gif_file* gif;
  ::picture** frames;
  int32_t frame_count;
  char key;
  char name[PICBLUR_NAME_SIZE];
  char path[PICBLUR_NAME_SIZE];
  char title[PICBLUR_TITLE_SIZE];
  char folder[PICBLUR_FOLDER_SIZE];
  int32_t browse_index;
  std::atomic<int32_t> refs;
  std::mutex lock;  // test of refs and making of the pixels
  // The browse folder's first picture as registered in the image cache: a
  // record of its own that other sources may hold, never freed.
  ::picture* cached;
  uint8_t owns_pixels;  // the entry read its picture itself (list and load lines)
};

extern picblur_file picblur_files[PICBLUR_FILE_MAX];
// Raised with release after an entry is complete; renders load it with acquire.
extern std::atomic<int32_t> picblur_file_count;
extern uint8_t picblur_full_logged;

// Frees every entry's pixels, frames and GIF and empties the list (start-up).
void picblur_list_clear();
// Reads one list file (prefix "" for the root list, "<folder>\" for a bank).
void picblur_list_read(const char* prefix, uint8_t group, int noload);
// A "load" line's value; false when no entry was added.
bool picblur_load_line(const char* value);
// An announced picture (a copy of its record); false when not added.
bool picblur_add_announced(const ::picture* pic);

// Shows another entry on a slot; "pic" lines pass force to skip the rebuild
// test. False when refused.
bool picblur_select(picblur_params* b, int32_t index, bool force = false);
// Takes the slot's entry before a render: false when its pixels cannot be
// made (load_failed set).
bool picblur_take(picblur_params* b);
// Drops the slot's hold on its entry (engine thread).
void picblur_release(picblur_params* b);
// Makes picblur_scaled hold a copy of the entry at any zoom (engine thread).
void picblur_scaled_fit(const picblur_file& e);
// Allocates the four scaled pictures for every entry (start-up).
void picblur_scaled_alloc();

// The slot buffers showing picblur (engine thread): the slots of the host's
// table whose row is picblur's. Tests may stand their own in.
using picblur_slot_walk = void (*)(void (*fn)(picblur_params* b, void* arg), void* arg);
extern picblur_slot_walk picblur_slots_walk;
// Frees an entry's on-demand pixels or GIF frames (refs already 0).
void picblur_entry_free_pixels(picblur_file& e);
