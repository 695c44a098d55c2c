// The slider: slide shows of picture banks. Up to 36 banks (one per key
// 0-9, A-Z), each a folder of pictures with a still time, a cross-fade time,
// a transition kind and a random-order flag. A slot plays one bank; this
// header holds the shared tables and the slot's parameter block, the dispatch
// and the pieces of it that tests and the other slider files call.
#pragma once
#include <atomic>
#include <cstdint>

#include "core/frames.h"
#include "core/source_host.h"
#include "picture/picture.h"

constexpr int SLIDER_BANK_COUNT = 36;
constexpr int SLIDER_PICTURE_MAX = 2048;
constexpr int SLIDER_NAME_SIZE = 130;  // bank name and thumbnail path
constexpr int SLIDER_PATH_SIZE = 131;  // picture path

struct slider_bank {
  char key;              // upper-case key character, 0 for a row no line named
  uint8_t has_pictures;  // the list gave at least one existing picture
  char name[SLIDER_NAME_SIZE];
  int32_t count;
  // Changed by input and the panel on the engine thread while renders read
  // them: relaxed atomics, a change takes effect at the next render.
  std::atomic<int32_t> still_ms;
  std::atomic<int32_t> cross_ms;
  std::atomic<uint8_t> blend;   // 0 cross-fade, 1 "ads", 2 "lum"
  std::atomic<uint8_t> random;  // 1 = random order
  char thumb_path[SLIDER_NAME_SIZE];
  picture thumb;  // 36x27, owned by the row
};

struct slider_picture {
  uint8_t bank;
  char path[SLIDER_PATH_SIZE];
  // Per slot: the table index shown at this picture's place in random order.
  int32_t order[SLOT_COUNT];
};

struct slider_params {
  int32_t bank;  // -1 none
  int32_t time;
  int32_t speed;
  int32_t offset;
  uint8_t paused;
  picture cur_pic;
  int32_t cur_index;
  picture next_pic;
  int32_t next_index;
  uint8_t scroll;
};

enum : uint8_t { SLIDER_BLEND_CROSS = 0, SLIDER_BLEND_ADS = 1, SLIDER_BLEND_LUM = 2 };

extern slider_bank slider_banks[SLIDER_BANK_COUNT];
extern slider_picture slider_pictures[SLIDER_PICTURE_MAX];
extern int32_t slider_picture_count;
extern slider_params slider_static;

void slider_dispatch(uint8_t command, source_ctx* ctx);

// Bank row of a key character (0-9, A-Z in either case), -1 for any other.
int slider_bank_of_key(int key);
// A bank row 0..35 whose list gave pictures and whose step is at least 1 ms.
bool slider_bank_playable(int row);
// The bank's cycle (step x count) in ms, held at INT32_MAX; 0 when unplayable.
int64_t slider_bank_cycle(int row);
// Floor modulo: v brought into 0 .. m - 1 (m > 0).
int64_t slider_floor_mod(int64_t v, int64_t m);
// Releases the pixels a record owns (index not -1) and marks it empty.
void slider_record_release(picture* pic, int32_t* index);
// A slot changes to another bank: both pictures released, time 0, unpaused.
void slider_choose_bank(slider_params* p, int row);

// The commands' work on one slot buffer (tests call them directly).
void slider_tick(slider_params* p, uint8_t elapsed);
void slider_input(slider_params* p, const source_ctx* ctx);
void slider_load_line(slider_params* p, const char* line);
