/*
 * Draws either a field of accelerating stars or a growing curl, chosen by the block's type at each
 * render. A star keeps its offset, direction and birth time; its place and brightness are worked
 * out afresh from engine_now, so no movement is stored between frames. A star that leaves the
 * frame is spawned again in the same array entry. The curl's two values and the time of the last
 * star render are shared by all slots, and defaults restarts the curl but leaves that time alone.
 */
#include "sources/generated/starfield.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/crand.h"
#include "core/clock_state.h"
#include "core/frames.h"
#include "core/input_record.h"
#include "core/source_host.h"
#include "core/text_fields.h"
#include "draw/pixels.h"
#include "sources/generated/generated_common.h"

starfield_params starfield_static;
std::atomic<float> curl_scale{0.0f};
std::atomic<float> curl_divisor{1000.0f};
std::atomic<int32_t> last_star_render_ms{-1};

namespace {

// Relaxed order is enough because each shared atomic stands alone and none of them guards other
// data.
constexpr std::memory_order relaxed = std::memory_order_relaxed;
// Draws of one spawn coordinate: the last is taken even when it lies too
// close, so a narrow frame never retries for ever.
constexpr int SPAWN_DRAWS = 64;
constexpr uint32_t CURL_COLOUR = 0x00FF8000u;

// One coordinate of a spawn point as an offset from the centre c, for a side
// of `side` pixels.
float spawn_offset(int32_t side, int32_t c) {
  // side must be above 16 so that the divisor is above zero; starfield_spawn checks this. The
  // place drawn keeps clear of the borders, 8 to 1911 for a side of 1920, before the centre is
  // taken away.
  float offset = 0.0f;
  for (int draw = 0; draw < SPAWN_DRAWS; ++draw) {
    offset = static_cast<float>(crand() % (side - 16) + 8 - c);
    if (std::fabs(static_cast<float>(c) - offset) >= 8.0f) break;
  }
  return offset;
}

// The star's position, false when it is not a finite number an int can hold.
bool star_position(const starfield_star& s, float f, float base_x, float base_y, int32_t* x, int32_t* y) {
  // f is the distance travelled from the spawn point along the unit direction. The centre is added
  // at render time, so moving it also shifts stars already in flight.
  const float fx = s.dir_x * f + s.offset_x + base_x;
  const float fy = s.dir_y * f + s.offset_y + base_y;
  // The largest float below 2^31. Casting a value that int32_t cannot hold is undefined, so this
  // test has to come before the casts.
  constexpr float limit = 2147483520.0f;
  if (!std::isfinite(fx) || !std::isfinite(fy) || std::fabs(fx) > limit || std::fabs(fy) > limit) return false;
  *x = static_cast<int32_t>(fx);
  *y = static_cast<int32_t>(fy);
  return true;
}

void fade(uint32_t* frame) {
  const int64_t n = static_cast<int64_t>(frame_width) * frame_height;
  for (int64_t i = 0; i < n; ++i) {
    uint32_t p = frame[i];
    // Each channel keeps 220/256 of its value, rounded down: 255 becomes 219 and 1 becomes 0, so
    // trails do reach black. The top byte is kept.
    uint32_t b = ((p & 255) * 220) >> 8, g = (((p >> 8) & 255) * 220) >> 8, r = (((p >> 16) & 255) * 220) >> 8;
    frame[i] = (p & 0xFF000000u) | r << 16 | g << 8 | b;
  }
}

void stars_render(uint32_t* frame, starfield_params* p) {
  const int32_t W = frame_width, H = frame_height, now = engine_now;
  // After a gap of more than a second the old picture is dropped instead of faded. The difference
  // is taken in 64 bits so that it cannot overflow.
  if (static_cast<int64_t>(now) - last_star_render_ms.load(relaxed) > 1000)
    gfx_clear_frame(frame);
  else
    fade(frame);
  const float base_x = static_cast<float>(p->centre_x);
  const float base_y = static_cast<float>((H >> 1) + p->centre_y);
  for (int i = 0; i < STARFIELD_STARS; ++i) {
    starfield_star& s = p->stars[i];
    const float age = static_cast<float>(static_cast<int64_t>(now) - s.birth_ms);
    // Distance grows with the square of the age: 10 pixels after one second, 40 after two.
    const float f = age * age / 100000.0f;
    int32_t x = 0, y = 0;
    if (!star_position(s, f, base_x, base_y, &x, &y) || x < 0 || x >= W || y < 0 || y >= H) {
      // The new star is first drawn at the next render, and starts out dark because its f is still
      // close to zero.
      starfield_spawn(p, i);
      continue;
    }
    // Brightness rises and falls once per 100 pixels travelled: f = 50 gives 255, f = 60 gives 306
    // and so 509 - 306 = 203, and at 100 the remainder starts again from 0.
    int32_t b = static_cast<int32_t>(static_cast<int64_t>(f * 510.0f / 100.0f) % 510);
    if (b > 255) b = 509 - b;
    uint32_t& pixel = frame[static_cast<int64_t>(y) * W + x];
    const uint32_t v = static_cast<uint32_t>(b);
    pixel = (pixel & 0xFF000000u) | v << 16 | v << 8 | v;
  }
  last_star_render_ms.store(now, relaxed);
}

void curl_render(uint32_t* frame) {
  gfx_clear_frame(frame);
  const int32_t W = frame_width, H = frame_height;
  // Read once, so the whole walk uses the same values even if another render stores new ones
  // meanwhile.
  const float scale = curl_scale.load(relaxed);
  const float divisor = curl_divisor.load(relaxed);
  float x = 100.0f, y = 100.0f, t = 0.0f;
  // About 50,000 short steps from (100, 100). The heading is t squared, so it turns faster and
  // faster, and the stride is scale times the sine of t / divisor. With scale 0, as after
  // defaults, no step has any length and the curl is a single dot.
  while (t < 5000.0f) {
    const double a = std::sin(static_cast<double>(t / divisor));
    const double square = static_cast<double>(t * t);
    const double s = std::sin(square), c = std::cos(square);
    x = static_cast<float>(x + c * a * scale);
    y = static_cast<float>(y + s * a * scale);
    // The negated test also sends NaN to the border, where x >= W would let it through. The
    // clamped value feeds the next step, so the curve runs along the edge instead of leaving the
    // frame.
    if (!(x < W)) x = static_cast<float>(W - 1);
    x = std::max(0.0f, x);
    if (!(y < H)) y = static_cast<float>(H - 1);
    y = std::max(0.0f, y);
    put_pixel(frame, static_cast<int32_t>(x), static_cast<int32_t>(y), CURL_COLOUR);
    t = static_cast<float>(t + 0.1);
  }
  curl_scale.store(static_cast<float>(scale + 0.1), relaxed);
  // The divisor falls from 1000 by 1 a render and stops at 2, so it never reaches zero.
  if (divisor > 2.0f) curl_divisor.store(divisor - 1.0f, relaxed);
}

void defaults() {
  curl_scale.store(0.0f, relaxed);
  curl_divisor.store(1000.0f, relaxed);
  starfield_static.centre_x = frame_height / 2;
  // Spawning subtracts the centre, so the centre has to be set before this loop.
  for (int i = 0; i < STARFIELD_STARS; ++i) starfield_spawn(&starfield_static, i);
  starfield_static.type = 1;
}

void input(source_ctx* ctx, starfield_params* p) {
  const input_record* in = ctx->input;
  if (!in) return;
  if (in->kind == INPUT_POINTER) {
    p->centre_x = in->x;
    p->centre_y = in->y;
    return;
  }
  uint8_t key = generated::pressed_key(ctx);
  if (key == '1') p->type = 0;
  if (key == '2') p->type = 1;
}

void load(starfield_params* p, const char* line) {
  const generated::line_fields parts(line);
  const char* key = parts.key;
  const char* value = parts.value;
  // Values up to 3 are kept, but render draws the curl for 1, 2 and 3 alike.
  if (strcmp(key, "type") == 0) p->type = static_cast<uint8_t>(text_to_int_clamped(value, 0, 3));
}

}  // namespace

void starfield_spawn(starfield_params* block, int index) {
  // A frame of 16 pixels or less on a side has no room for a spawn point.
  if (frame_width <= 16 || frame_height <= 16 || index < 0 || index >= STARFIELD_STARS) return;
  starfield_star& s = block->stars[index];
  s.offset_x = spawn_offset(frame_width, block->centre_x);
  s.offset_y = spawn_offset(frame_height, block->centre_y);
  s.birth_ms = engine_now;
  const float len = std::sqrt(s.offset_x * s.offset_x + s.offset_y * s.offset_y);
  if (len > 0.0f) {
    s.dir_x = s.offset_x / len;
    s.dir_y = s.offset_y / len;
  } else {
    // No direction: the star counts as outside and is spawned again.
    s.dir_x = s.dir_y = std::numeric_limits<float>::quiet_NaN();
  }
}

namespace {

starfield_params* params_of(source_ctx* ctx) { return generated::slot_block(ctx, &starfield_static); }

const source_module starfield_module = {
    .block = &starfield_static, .block_size = sizeof(starfield_params),
    .defaults = [](source_ctx*) { defaults(); },
    .input = [](source_ctx* ctx) { input(ctx, params_of(ctx)); },
    .render = [](source_ctx* ctx) {
      uint32_t* frame = generated::render_target(ctx);
      if (!frame) return;
      starfield_params* p = params_of(ctx);
      if (p->type == 0)
        stars_render(frame, p);
      else
        curl_render(frame);
    },
    .load = [](source_ctx* ctx) { load(params_of(ctx), ctx->line); },
};

}  // namespace

void starfield_dispatch(uint8_t command, source_ctx* ctx) { source_module_dispatch(starfield_module, command, ctx); }
