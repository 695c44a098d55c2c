// LENS/TWIRL: a 440 x 440 square centred on the pointer, remapped through
// the slot's lens or twirl table, which is rebuilt when its level changes.
#include <algorithm>
#include <cstring>

#include "core/frames.h"
#include "core/input_record.h"
#include "core/source_host.h"
#include "draw/offset_warps.h"
#include "posteffects/pfx_effect_support.h"
#include "posteffects/pfx_effects.h"
#include "posteffects/pfx_resources.h"
#include "posteffects/posteffects.h"

void pfx_lens_twirl_apply(source_ctx* ctx) {
  pfx_job job;
  if (!pfx_job_of(ctx, &job)) return;
  const int s = job.slot;
  const bool twirl = job.r->lens_twirl_mode != 0;
  int32_t* table = twirl ? pfx_twirl_maps[s] : pfx_lens_maps[s];
  uint32_t* in = slot_spare_frame[s];
  uint32_t* out = slot_aux_frame[s];
  if (pfx_missing(table, twirl ? "twirl table" : "lens table") || pfx_missing(in, "spare frame") ||
      pfx_missing(out, "second spare frame") || in == *job.frame || out == *job.frame || in == out)
    return;
  // The squares live in the scratch frames: a frame too small to hold one
  // is left as it is.
  const int64_t w = frame_width, h = frame_height;
  if (w * (h + 1) < LENS_PIXELS) return;
  if (twirl) {
    const int32_t t = std::clamp(pfx_twirl_level, 0, 255);
    if (t != pfx_twirl_built_level[s]) {
      pfx_twirl_built_level[s] = t;
      twirl_map_build(s, LENS_SIDE, LENS_SIDE, 1.0f - float(t) * 0.0078125f);
    }
  } else {
    const int32_t l = std::clamp(pfx_lens_level, 0, 255);
    if (l != pfx_lens_built_level[s]) {
      pfx_lens_built_level[s] = l;
      lens_map_build(s, LENS_SIDE, LENS_SIDE, float(l) / 255.0f);
    }
  }
  const int64_t px = ctx->input ? ctx->input->x : w / 2, py = ctx->input ? ctx->input->y : h / 2;
  const int64_t x0 = px - LENS_SIDE / 2, y0 = py - LENS_SIDE / 2;
  const int64_t c0 = std::max<int64_t>(0, x0), c1 = std::min<int64_t>(w, x0 + LENS_SIDE);
  const int64_t j0 = std::max<int64_t>(0, -y0), j1 = std::min<int64_t>(LENS_SIDE, h - y0);
  if (c0 >= c1 || j0 >= j1) return;  // the square misses the frame
  uint32_t* frame = *job.frame;
  memset(in, 0, size_t(LENS_PIXELS) * 4);
  for (int64_t j = j0; j < j1; ++j)
    memcpy(in + j * LENS_SIDE + (c0 - x0), frame + (y0 + j) * w + c0, size_t(c1 - c0) * 4);
  for (int32_t i = 0; i < LENS_PIXELS; ++i) {
    const uint32_t k = uint32_t(table[i]);
    out[i] = in[k < uint32_t(LENS_PIXELS) ? k : uint32_t(i)];
  }
  for (int64_t j = j0; j < j1; ++j)
    memcpy(frame + (y0 + j) * w + c0, out + j * LENS_SIDE + (c0 - x0), size_t(c1 - c0) * 4);
}
