// FEEDBACK and MERGE keep a picture from one place of the chain and blend it
// in at another (a frame later when OUT runs first); MERGE SWAP trades the
// layer with the kept picture; GAPPER shows each window of F frames one
// window late; FADER SNAP turns the layer into a grey fader map once.
#include <immintrin.h>

#include <cstring>
#include <vector>

#include "core/cpu_ident.h"
#include "core/memory.h"
#include "core/simd_lanes.h"
#include "draw/frame_blends.h"
#include "faders/fader_maps.h"
#include "core/gui_shared.h"
#include "core/mixer_state.h"
#include "posteffects/grad_overlay.h"
#include "posteffects/pfx_call.h"
#include "posteffects/pfx_effects.h"
#include "posteffects/posteffects.h"

namespace {

size_t frame_bytes() { return size_t(frame_width) * frame_height * 4; }

void keep_in(source_ctx* ctx, uint32_t* pfx_slot_buffers::*store) {
  pfx_call c;
  if (!pfx_call_of(ctx, &c) || !(c.buffers().*store)) return;
  pfx_block_written(c.buffers().*store);
  memcpy(c.buffers().*store, *c.frame, frame_bytes());
}

void keep_out(source_ctx* ctx, uint32_t* pfx_slot_buffers::*store, int32_t* level, uint8_t gen, uint8_t dir,
              uint8_t mode) {
  pfx_call c;
  if (!pfx_call_of(ctx, &c)) return;
  uint32_t** kept = &(c.buffers().*store);
  if (!*kept) return;
  int32_t l = c.value(level, gen, 0, 255);
  if (l == 0) return;
  pfx_block_written(*kept);
  if (dir == 0) {
    pfx_blend_by_mode(c.slot, c.frame, *kept, l, mode, c.spare());
    return;
  }
  if (mode != 2) l = 255 - l;
  pfx_blend_by_mode(c.slot, kept, *c.frame, l, mode, c.spare());
  // The blend goes on down the chain; the store keeps what came in.
  swap_buffer_ptrs(c.frame, kept);
}

// A snapshot waiting for the engine thread: fader maps are read by its
// mixes, so a render worker never writes them directly.
struct snap_stage {
  std::vector<uint8_t> plane;
  int32_t row = -1;
  bool pending = false;
};
snap_stage snap_stages[PFX_CHAIN_COUNT];

bool map_row_usable(int32_t row) {
  if (row < 0 || row >= fader_map_count || row >= FADER_MAP_MAX) return false;
  const picture& m = fader_maps[row].map;
  return m.pixels && m.width == frame_width && m.height >= frame_height;
}

// GAPPER's frame with the widest lanes, in one pass over the frame's lines
// instead of a fade and then a copy: the frame is faded into the window being
// gathered (onto black when fresh, as if cleared first) and, when shown is
// given, the other window is copied over the frame while its lines are still
// near. Returns the first pixel left. The fade is the crossfade add's: for
// a level below 128, d + (s x level >> 7), from it on s + (d x (255 - level)
// >> 7), saturated per byte; each byte's product is taken whole in a 16-bit
// lane, so the bytes are the 16-byte form's.
__attribute__((target("avx512f,avx512bw"))) int64_t gapper_fade_show_widest(uint32_t* gather, uint32_t* frame,
                                                                           const uint32_t* shown, int32_t level,
                                                                           bool fresh, int64_t count) {
  level &= 255;
  const bool low = level < 128;
  // (y x k) >> 7 per byte: the low byte's as a multiply-high of y << 8 by 2k,
  // the high byte's as the top byte of its product with 2k.
  const __m512i k2 = _mm512_set1_epi16(short(2 * (low ? level : 255 - level))), high = _mm512_set1_epi16(short(0xFF00));
  int64_t i = 0;
  for (; i + 16 <= count; i += 16) {
    const __m512i s = _mm512_loadu_si512(frame + i);
    const __m512i d = fresh ? _mm512_setzero_si512() : _mm512_loadu_si512(gather + i);
    const __m512i x = low ? d : s, y = low ? s : d;
    const __m512i lo = _mm512_mulhi_epu16(_mm512_slli_epi16(y, 8), k2);
    const __m512i hi = _mm512_mullo_epi16(_mm512_srli_epi16(y, 8), k2);
    // lo | (hi & 0xFF00)
    _mm512_storeu_si512(gather + i, _mm512_adds_epu8(x, _mm512_ternarylogic_epi32(lo, hi, high, 0xF8)));
    if (shown) _mm512_storeu_si512(frame + i, _mm512_loadu_si512(shown + i));
  }
  return i;
}

}  // namespace

void pfx_feedback_in_apply(source_ctx* ctx) { keep_in(ctx, &pfx_slot_buffers::feedback_frame); }

void pfx_merge_in_apply(source_ctx* ctx) { keep_in(ctx, &pfx_slot_buffers::merge_frame); }

void pfx_feedback_out_apply(source_ctx* ctx) {
  pfx_params* r = static_cast<pfx_params*>(ctx ? ctx->slot_buffer : nullptr);
  if (!r) return;
  keep_out(ctx, &pfx_slot_buffers::feedback_frame, &r->feedback_level, r->feedback_level_gen,
           r->feedback_level_dir, r->feedback_fader);
}

void pfx_merge_out_apply(source_ctx* ctx) {
  pfx_params* r = static_cast<pfx_params*>(ctx ? ctx->slot_buffer : nullptr);
  if (!r) return;
  keep_out(ctx, &pfx_slot_buffers::merge_frame, &r->merge_level, r->merge_level_gen, r->merge_level_dir,
           r->merge_fader);
}

void pfx_merge_swap_apply(source_ctx* ctx) {
  pfx_call c;
  if (!pfx_call_of(ctx, &c) || !c.buffers().merge_frame) return;
  pfx_block_written(c.buffers().merge_frame);
  swap_buffer_ptrs(c.frame, &c.buffers().merge_frame);
}

void pfx_gapper_apply(source_ctx* ctx) {
  pfx_call c;
  if (!pfx_call_of(ctx, &c)) return;
  pfx_params* r = c.r;
  uint32_t** pair = c.buffers().gapper_frames_pair;
  if (!pair[0] || !pair[1]) return;
  if (r->gapper_frames_next != r->gapper_frames) r->gapper_frames = r->gapper_frames_next;
  int32_t f = r->gapper_frames;
  if (f < 1) f = r->gapper_frames = r->gapper_frames_next = 1;  // a window of no frames cannot run
  // Always one of the two frames, also for a phase stored by hand.
  int32_t phase = int32_t(r->gapper_phase) % (2 * f);
  const int k = phase / f, rest = phase % f;
  const bool show = r->gapper_ready;
  // The pixels the widest lanes took, faded and (when shown) copied over.
  int64_t done = 0;
  if (r->gapper_xfd) {
    const int64_t n = int64_t(frame_width) * frame_height;
    // The fade steps whole pixel pairs; an odd frame's last pixel keeps the window's.
    if (cpu_lane_bytes() >= 64) done = gapper_fade_show_widest(pair[k], *c.frame, show ? pair[1 - k] : nullptr, 128 / f,
                                                               rest == 0, n / 2 * 2);
    if (rest == 0) memset(pair[k] + done, 0, size_t(n - done) * 4);
    mmx_crossfade_add(pair[k] + done, *c.frame + done, 128 / f, int32_t(n - done));
  } else if (rest == 0) {
    memcpy(pair[k], *c.frame, frame_bytes());
  }
  phase = (phase + 1) % (2 * f);
  r->gapper_phase = uint8_t(phase);
  if (show)
    memcpy(*c.frame + done, pair[1 - k] + done, frame_bytes() - size_t(done) * 4);
  else if (phase == 0)
    r->gapper_ready = 1;
  if (rest == 0) r->gapper_frames_next = f;
}

void pfx_fader_snap_apply(source_ctx* ctx) {
  pfx_call c;
  if (!pfx_call_of(ctx, &c)) return;
  c.r->fader_snap = 0;  // once per arming
  const int32_t row = mixer_state.fader_map;
  if (!map_row_usable(row)) return;
  snap_stage& st = snap_stages[c.slot];
  const int64_t n = int64_t(frame_width) * frame_height;
  st.plane.resize(size_t(n));
  const uint32_t* f = *c.frame;
  uint8_t* out = st.plane.data();
  int64_t i = 0;
  // Eight pixels at a time: the sums as 16-bit lanes, whose multiply-high by
  // 21846 is the same quotient.
  const __m128i third = _mm_set1_epi16(21846);
  for (; i + 8 <= n; i += 8) {
    const __m128i a = simd::channel_sum4(simd::load16(f + i)), b = simd::channel_sum4(simd::load16(f + i + 4));
    const __m128i mean = _mm_mulhi_epu16(_mm_packs_epi32(a, b), third);
    simd::store8(out + i, _mm_packus_epi16(mean, mean));
  }
  for (; i < n; i++) {
    const uint32_t p = f[i];
    // (s x 21846) >> 16 is s / 3 for every sum s up to 765.
    out[i] = uint8_t((((p & 255) + (p >> 8 & 255) + (p >> 16 & 255)) * 21846u) >> 16);
  }
  st.row = row;
  st.pending = true;
}

void pfx_fader_snap_commit(int slot) {
  if (slot < 0 || slot >= PFX_CHAIN_COUNT) return;
  snap_stage& st = snap_stages[slot];
  if (!st.pending) return;
  st.pending = false;
  // The maps may have changed since the snapshot: check the row again.
  if (!map_row_usable(st.row) || st.plane.size() != size_t(frame_width) * frame_height) return;
  memcpy(fader_maps[st.row].map.pixels, st.plane.data(), st.plane.size());
  if (gui_shown) fader_map_thumbnail(&fader_maps[st.row]);
}
