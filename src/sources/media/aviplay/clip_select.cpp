// Clip selection and release: the slot's reader, the clip's open state and
// holder count, its playable range, and the shared buffers that its first
// holder builds.
#include <cstdlib>
#include <cstring>

#include "core/clock_state.h"
#include "core/frames.h"
#include "core/log.h"
#include "core/memory.h"
#include "core/source_host.h"
#include "sources/media/aviplay/avi_file.h"
#include "sources/media/aviplay/aviplay_clips.h"
#include "sources/media/vector_video.h"

// Moves a slot from one clip to another and prepares what painting the new clip needs. A select
// drops the slot's hold on its old clip, opens or keeps the reader, copies the stream's size, rate
// and length into the shared clip entry, then derives the slot's playable range. The scale map and
// field buffer belong to the clip, not the slot, so they are rebuilt only while its holder count
// is zero, before the new holder is added.
void aviplay_vec_close(int slot) {
  vec_record_select(slot);
  vec_record_close();
}

void aviplay_clip_buffers_free(avi_clip* clip) {
  free(clip->scale_map);
  clip->scale_map = nullptr;
  free(clip->field_buffer);
  clip->field_buffer = nullptr;
}

// False means no map gets built: for empty sizes, for a nostretch clip that fits, and, unless
// zoom_all is set, for a clip of full frame width that is no taller than the frame or of exactly
// half width.
bool scale_map_needed(const avi_clip* clip, int32_t frame_w, int32_t frame_h) {
  const int32_t w = clip->width, h = clip->height;
  if (w < 1 || h < 1 || frame_w < 1 || frame_h < 1) return false;
  if (clip->nostretch && w <= frame_w && h <= frame_h) return false;
  if (w == frame_w && h <= frame_h) return clip->zoom_all != 0;
  if (w == frame_w / 2) return clip->zoom_all != 0;
  return true;
}

void scale_map_fill(int32_t* map, int32_t w, int32_t h, int32_t frame_w, int32_t frame_h) {
  const int64_t W = frame_w, H = frame_h;
  const int64_t count = static_cast<int64_t>(h) * W / w;
  int64_t v, dv, u, du;
  if (count < H) {
    // Wider than the frame in proportion: fitted to the frame height, the
    // columns that overflow cut equally left and right.
    const int64_t cw = static_cast<int64_t>(w) * H / h;
    // Clip 400x100 in a 200x100 frame: cw = 400, s = 100 and du is 1.0 in 16.16, so columns 100 to
    // 299 are read.
    const int64_t s = ((cw - W) >> 1) * w / cw;
    v = static_cast<int64_t>(h - 1) << 16;
    dv = v / H;
    u = s << 16;
    du = ((w - 2 * s) << 16) / W;
  } else {
    // Fitted to the frame width, the rows that overflow cut equally at top
    // and bottom.
    const int64_t s = ((count - H) >> 1) * h / count;
    // v starts at the highest kept row and falls as y grows, so the map flips the picture
    // vertically.
    v = (h - 1 - s) << 16;
    dv = ((h - 1 - 2 * s) << 16) / H;
    u = 0;
    du = (static_cast<int64_t>(w) << 16) / W;
  }
  // Column offsets repeat in every row.
  int32_t* columns = map;  // the first row holds them until it is finished
  for (int64_t x = 0; x < W; ++x) {
    int64_t c = (u + x * du) >> 16;
    c = c < 0 ? 0 : (c >= w ? w - 1 : c);
    columns[x] = static_cast<int32_t>(c * 4);
  }
  // Runs upwards from the last row because row 0 still holds the column offsets; filling it first
  // would spoil every other row.
  for (int64_t y = H - 1; y >= 0; --y) {
    int64_t r = (v - y * dv) >> 16;
    r = r < 0 ? 0 : (r >= h ? h - 1 : r);
    const int32_t base = static_cast<int32_t>(r * w * 4);
    int32_t* row = map + y * W;
    for (int64_t x = 0; x < W; ++x) row[x] = base + columns[x];
  }
}

void aviplay_scale_tables(int32_t i) {
  if (i < 0 || i >= clip_count) return;
  avi_clip* c = &clips[i];
  // The mutex is not recursive, so the caller must not already hold clip_lock.
  std::lock_guard<std::mutex> hold(clip_lock);
  // Freed before the early returns, so a clip that needs no map ends with null rather than one for
  // an old size.
  aviplay_clip_buffers_free(c);
  const int32_t w = c->width, h = c->height;
  if (c->deinterlace && w >= 1 && h >= 1) alloc_zeroed(&c->field_buffer, w * h * 4);
  if (!scale_map_needed(c, frame_width, frame_height)) return;
  const int64_t bytes = static_cast<int64_t>(frame_width) * frame_height * 4;
  if (bytes > INT32_MAX) return;
  if (alloc_zeroed(&c->scale_map, static_cast<int32_t>(bytes)))
    scale_map_fill(c->scale_map, w, h, frame_width, frame_height);
}

void aviplay_select(source_ctx* ctx, int32_t i) {
  aviplay_params* p = static_cast<aviplay_params*>(ctx->slot_buffer);
  if (!p || i < 0 || i >= clip_count) return;
  avi_clip* c = &clips[i];
  // Returning here leaves the slot's current clip selected and held.
  if (c->failed) return;
  // Read before the reader can be reopened; keep_position resumes from it below.
  const int32_t last_index = p->reader.last_index;
  if (p->clip != -1) aviplay_clip_release(p);
  aviplay_vec_close(ctx->slot);

  // A reader kept open by a preload clip serves that clip only; any other
  // reader is closed by the open.
  const bool kept = c->preload && p->reader.is_open && p->reader_clip == i;
  if (!kept) {
    const int opened = avi_open(c->file, &p->reader);
    p->reader_clip = p->reader.is_open ? i : -1;
    if (!p->reader.is_open) {
      if (!avi_unreadable(opened, c->file)) log_printf("AVI %s UNKNOWN CODEC", c->file);
      c->open = 0;
      c->failed = 1;
    } else {
      c->width = p->reader.width;
      c->height = p->reader.height;
      c->fps = p->reader.fps * (c->deinterlace ? 2.0 : 1.0);
      c->frames = p->reader.length;
      if (c->frames >= 2) {
        c->open = 1;
        c->failed = 0;
      } else {
        log_printf("AVI AT LEAST 2 FRAMES LONG :-) (%s)", c->file);
        c->open = 0;
        c->failed = 1;
        avi_close(&p->reader);
        p->reader_clip = -1;
      }
    }
  }
  // The old clip was already released, so -1 keeps the next select from releasing it again.
  if (!p->reader.is_open) {
    p->clip = -1;
    return;
  }
  if (clip_users_get(c) == 0) aviplay_scale_tables(i);
  p->frame_total = c->frames;
  p->clip = i;
  p->anchor_time = engine_now;
  // Times are milliseconds and override the frame numbers when not negative: 2000 at 25 fps gives
  // frame 50. This waits for the open, which supplies fps.
  if (c->start_time >= 0) c->start_frame = static_cast<int32_t>(c->start_time * c->fps / 1000.0);
  if (c->end_time >= 0) c->end_frame = static_cast<int32_t>(c->end_time * c->fps / 1000.0);
  if (c->start_frame < -1) c->start_frame = -1;
  if (c->end_frame < -1) c->end_frame = -1;
  if ((c->start_frame != -1 && c->end_frame != -1 && c->start_frame > c->end_frame) ||
      (c->start_frame != -1 && c->start_frame >= c->frames)) {
    log_line("aviplay: illegal start/end frame/time");
    c->start_frame = -1;
    c->end_frame = -1;
  }
  p->first_frame = c->start_frame != -1 ? c->start_frame : 0;
  p->frame_total = c->frames - p->first_frame;
  // The end frame is inclusive: start 10 and end 19 give 10 frames, and range_end 9 counted from
  // first_frame. An end past the clip is ignored.
  if (c->end_frame != -1 && c->end_frame < c->frames) p->frame_total = c->end_frame - p->first_frame + 1;
  p->range_start = 0;
  p->range_end = p->frame_total - 1;
  p->direction = 0;
  p->anchor_frame = p->keep_position ? last_index : p->range_start * (c->deinterlace ? 2 : 1);
  p->frame = p->anchor_frame;
  clip_users_add(c, 1);
  p->direct_stream = c->direct_stream;
  p->rewind_forward = p->rewind_backward = p->nudge = 0;
  if (p->crossfade) p->crossfade_start = engine_now;
  p->last_frame = -1;
}
