// Scene transitions: the table of six transitions and the control record the
// executor, the timeline and the launch-pad page arm and the composer runs.
#pragma once
#include <cstdint>

using transition_prepare_fn = void (*)(uint32_t* from);
using transition_render_fn = void (*)(uint32_t* dst, const uint32_t* from, const uint32_t* to, int32_t elapsed_ms,
                                      int32_t duration_ms, int32_t param);
using transition_param_fn = int32_t (*)(const char* text);

struct transition {
  const char* name;               // null ends the table
  transition_prepare_fn prepare;  // once when a run starts; may be null
  int32_t snapshot;               // 1: the composer copies frame_out into fade_from_frame when armed
  transition_render_fn render;
  transition_param_fn parse_param;  // null: the text's leading decimal integer
};

constexpr int TRANSITION_COUNT = 6;
extern const transition transitions_table[TRANSITION_COUNT + 1];

// state: 0 idle, 1 armed, 2 running, 3 armed from the launch-pad page.
enum : uint8_t { FADE_IDLE = 0, FADE_ARMED = 1, FADE_RUNNING = 2, FADE_ARMED_PAD = 3 };

struct scene_fade_record {
  uint8_t state;
  uint8_t row;          // index into transitions_table
  int32_t param;
  int32_t duration_ms;
  int32_t start_ms;     // engine_now when the run started
};
extern scene_fade_record scene_fade_state;

// One stored frame of the motion transition (allocated by transition_grid_init).
struct motion_buffer_record {
  int32_t count;     // 0 or 1
  uint32_t* frame;
  int32_t time;      // elapsed ms at which the frame was taken
};
extern motion_buffer_record motion_buffer;

constexpr int BLOCK_COLUMNS = 40;
constexpr int BLOCK_ROWS = 30;
extern uint8_t block_move_dirs[BLOCK_COLUMNS * BLOCK_ROWS];
extern const int8_t block_directions[8][2];

// Index of the row named exactly so, -1 when none.
int transition_index(const char* name);
// The executor's fx_scene_fade: arms the named row with the duration and the
// row's reading of the parameter text (cut at 29 characters); whatever ran
// is replaced. An unknown name changes nothing and returns 0; 1 when armed.
int scene_fade_arm(const char* name, int32_t duration_ms, const char* param_text);
// Stops whatever transition is armed or running (the timeline's start and stop).
void scene_fade_idle();

// Builds the blow transition's grid and allocates the motion frame (mixer
// set-up, after the frame size is known).
void transition_grid_init();

int32_t stripe_shift_param(const char* text);
void transition_cross_render(uint32_t* dst, const uint32_t* from, const uint32_t* to, int32_t elapsed, int32_t duration,
                             int32_t param);
void transition_adds_render(uint32_t* dst, const uint32_t* from, const uint32_t* to, int32_t elapsed, int32_t duration,
                            int32_t param);
void transition_blow_prepare(uint32_t* from);
void transition_blow_render(uint32_t* dst, const uint32_t* from, const uint32_t* to, int32_t elapsed, int32_t duration,
                            int32_t param);
void transition_stripe_shift_prepare(uint32_t* from);
void transition_stripe_shift_render(uint32_t* dst, const uint32_t* from, const uint32_t* to, int32_t elapsed,
                                    int32_t duration, int32_t param);
void transition_block_move_prepare(uint32_t* from);
void transition_block_move_render(uint32_t* dst, const uint32_t* from, const uint32_t* to, int32_t elapsed,
                                  int32_t duration, int32_t param);
void transition_motion_prepare(uint32_t* from);
void transition_motion_render(uint32_t* dst, const uint32_t* from, const uint32_t* to, int32_t elapsed,
                              int32_t duration, int32_t param);
