// The splash shown while the engine thread starts: a 384x256 picture added
// onto a darkened copy of what lay beneath, with the ten newest log entries.
#pragma once
#include <atomic>
#include <cstdint>

constexpr int SPLASH_W = 384;
constexpr int SPLASH_H = 256;

extern std::atomic<uint8_t> splash_running;
extern std::atomic<uint8_t> splash_stop_request;
extern std::atomic<uint8_t> splash_stop_ack;
extern std::atomic<uint8_t> splash_clear_request;
extern uint8_t fold_back_table[512];

void splash_start();
int loader_thread(void*);
void splash_stop();
void splash_abort();
void splash_request_clear();
// Nothing calls this yet; the show keeps it.
void pump_window_messages();

// The composition of one frame into a bottom-up B, G, R work image of
// 384 x 256 (tests and the loader share it).
struct picture;
void splash_build_fold_back();
void splash_compose(uint8_t* work, const uint8_t* background, const picture* splash,
                    const picture* mask, const picture* text);
// The text area: cleared, then the ten newest log entries, the newest at row
// 75 and each older one 7 rows higher.
void splash_text_draw(picture* text);
// Darkens a bottom-up B, G, R image by the mask: channel = mask x channel >> 8.
void splash_darken(uint8_t* background, const picture* mask);
// Pause between frames from loader_priority (1..501 ms, 26 without the key).
int splash_pause_ms();
