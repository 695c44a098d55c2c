// Batch difference analysis: a numbered sequence of exported frames
// ("difhisto\orlisk_exp_%04d.png" in the working folder) measured frame to
// frame, written as one picture, "difoutput.tga" (replaced on purpose).
// Nothing in the program starts it.
#pragma once
#include <cstdint>

constexpr int DIFHISTO_FRAMES = 3583;
constexpr int DIFHISTO_HEIGHT = 512;

// The mean absolute differences of the last run, per frame number.
struct difhisto_tables {
  int32_t red[DIFHISTO_FRAMES];
  int32_t green[DIFHISTO_FRAMES];
  int32_t blue[DIFHISTO_FRAMES];
};
extern difhisto_tables difhisto_result;

// Nothing calls this yet; the show keeps it.
void difhisto_run();
