// The model viewer's shape changes: which vertex copy an object shows, the
// sequence blend, the twist and pulse morphs, and the spectrum distortion.
// Every write goes to the rendering slot's working copy; the one shared
// write is a sequence's start time.
#include <algorithm>
#include <cmath>

#include "core/clock_state.h"
#include "sources/3d/model3d.h"

namespace {

// Position vertices of both objects that a walk may touch.
int32_t common_count(const scene3d* a, const scene3d* b) {
  return std::min(model3d_vertex_count(a), model3d_vertex_count(b));
}

// Blends sequence q into work; false when a member it needs has no object
// (the object is then left out of the frame).
bool sequence_blend(int q, scene3d* work, int slot, int32_t now) {
  model3d_sequence& seq = model3d_sequences[q];
  // A sequence of n members has n - 1 gaps between them, and durations[i] is the time spent going
  // from member i to member i + 1.
  const int32_t n = seq.count;
  if (n < 1) return false;
  // Every slot that plays the sequence sets the same start: only from -1.
  int32_t start = seq.start.load();
  // Slots may race to start the sequence. The exchange lets one of them store its clock; a loser
  // finds the winner's value in expected and uses that, so all slots blend from the same start.
  if (start == -1) {
    int32_t expected = -1;
    if (seq.start.compare_exchange_strong(expected, now))
      start = now;
    else
      start = expected;
  }
  object3d* w = model3d_object(work);
  if (!w) return false;
  // A single member has no gap to blend over, so its positions are copied as they are and the
  // durations are not consulted.
  if (n == 1) {
    scene3d* a = &model3d_models.model_base[seq.members[0]][slot];
    object3d* ao = model3d_object(a);
    if (!ao) return false;
    const int32_t count = common_count(a, work);
    for (int32_t v = 0; v < count; v++) {
      w->vertices[v].x = ao->vertices[v].x;
      w->vertices[v].y = ao->vertices[v].y;
      w->vertices[v].z = ao->vertices[v].z;
    }
    return true;
  }
  int64_t total = 0;
  for (int32_t i = 0; i < n - 1; i++) total += seq.durations[i];
  // Keeps the remainder below from dividing by zero when the durations add up to nothing.
  if (total <= 0) total = 1;
  const int64_t elapsed = static_cast<int64_t>(now) - start;
  int64_t t;
  if (seq.loop == 1) {
    // The remainder takes the sign of elapsed, so a clock before the start is wrapped back up: -30
    // with a total of 100 gives -30, then 70.
    t = elapsed % total;
    if (t < 0) t += total;
  } else {
    // Without looping the blend holds just short of the last member. Durations 100 and 50 with
    // elapsed 400 give t = 149, which the walk below turns into gap 1 at 49 of 50.
    t = std::min(elapsed, total - 1);
    if (t < 0) t = 0;
  }
  int32_t i = 0;
  // Takes whole gaps off t, leaving i as the current gap and t as the time already spent inside
  // it.
  while (i < n - 1 && t >= seq.durations[i]) {
    t -= seq.durations[i];
    i++;
  }
  // The blend reads members[i + 1], so the last gap it may use is n - 2.
  if (i >= n - 1) i = n - 2;
  scene3d* a = &model3d_models.model_base[seq.members[i]][slot];
  scene3d* b = &model3d_models.model_base[seq.members[i + 1]][slot];
  object3d *ao = model3d_object(a), *bo = model3d_object(b);
  if (!ao || !bo) return false;
  // Members of other sizes: the blend walks the vertices all three share.
  const int32_t count = std::min(common_count(a, b), model3d_vertex_count(work));
  const float tf = static_cast<float>(t);
  const float d = static_cast<float>(seq.durations[i]);
  for (int32_t v = 0; v < count; v++) {
    const vertex3d &va = ao->vertices[v], &vb = bo->vertices[v];
    vertex3d& vw = w->vertices[v];
    vw.x = va.x + (vb.x - va.x) * tf / d;
    vw.y = va.y + (vb.y - va.y) * tf / d;
    vw.z = va.z + (vb.z - va.z) * tf / d;
  }
  return true;
}

// Turns each vertex about the y axis by an angle that grows with its height. Level is in
// thousandths of a full turn, so 250 makes L a quarter turn. T must be at least 1, which
// model3d_morph ensures. Heights don't change under this rotation, so only x and z are written.
void twist(const object3d* S, object3d* D, int32_t count, int32_t level, int32_t T, int32_t start, int32_t now) {
  const float L = static_cast<float>(level * 6.283185306 / 1000.0);
  float lo = 1e9f, hi = -1e9f;
  for (int32_t v = 0; v < count; v++) {
    lo = std::min(lo, S->vertices[v].y);
    hi = std::max(hi, S->vertices[v].y);
  }
  const float range = hi - lo;
  // A flat model has no height to twist along.
  if (!(range > 0.0f) || !std::isfinite(range)) return;
  // Folds the period into two triangle waves, the second with its sign reversed. With T = 4000, an
  // elapsed time of 2500 becomes t = 500 with sign -1, so u = 0.5. Because u is t / 1000 and t
  // peaks at a quarter period, a longer period also twists further.
  int64_t t = (static_cast<int64_t>(now) - start) % T;
  const int64_t h = T >> 1, r = T >> 2;
  float sign = 1.0f;
  if (t > h) {
    t -= h;
    sign = -1.0f;
  }
  if (t > r) t = h - t;
  const float u = static_cast<float>(t) / 1000.0f;
  for (int32_t v = 0; v < count; v++) {
    const vertex3d& s = S->vertices[v];
    // S and D are the same object when a blended sequence is twisted, so the old x must be kept
    // for computing z after x has been overwritten.
    const float x = s.x, y = s.y, z = s.z;
    const float angle = ((y - lo) * sign * L / range) * u - L / 2.0f;
    const double c = cos(angle), sn = sin(angle);
    D->vertices[v].x = static_cast<float>(x * c + z * sn);
    D->vertices[v].z = static_cast<float>(z * c - x * sn);
  }
}

// Scales all three coordinates about the origin by 1 + t / (2h), with t made negative in the
// second half period. With T = 1000, t = 250 gives a scale of 1.25, while t = 750 becomes -250 and
// gives 0.75.
void pulse(const object3d* S, object3d* D, int32_t count, int32_t T, int32_t start, int32_t now) {
  int64_t t = (static_cast<int64_t>(now) - start) % T;
  const int64_t h = T >> 1;
  // A half period of 0 has no size to swing through.
  if (h == 0) return;
  if (t > h) t = h - t;
  const float k = static_cast<float>(t) * 0.5f;
  const float hf = static_cast<float>(h);
  for (int32_t v = 0; v < count; v++) {
    const vertex3d& s = S->vertices[v];
    const float x = s.x, y = s.y, z = s.z;
    vertex3d& d = D->vertices[v];
    d.y = y + k * y / hf;
    d.x = x + k * x / hf;
    d.z = z + k * z / hf;
  }
}

}  // namespace

// src and dst may be the same object, since both morphs read a vertex in full before writing it. A
// type other than 0 or 1 leaves dst untouched.
void model3d_morph(const object3d* src, object3d* dst, int32_t type, int32_t level, int32_t speed, int32_t start,
                   int32_t now) {
  if (!src || !dst) return;
  // The last face_num entries of each vertex array are left out of the walk, and the smaller
  // object sets the limit.
  const int32_t count = std::min(src->vertex_num - src->face_num, dst->vertex_num - dst->face_num);
  if (count <= 0) return;
  // Both morphs take a remainder by T, so a zero or negative speed is raised to 1.
  const int32_t T = speed < 1 ? 1 : speed;
  if (type == 0) twist(src, dst, count, level, T, start, now);
  if (type == 1) pulse(src, dst, count, T, start, now);
}

// Picks the spectrum bin that drives one vertex. Style 4 goes by vertex index and styles 0 to 3 by
// height; an unknown style or a model without height gets bin 0.
int32_t model3d_distort_bin(int32_t style, int32_t bins, float y, float ymin, float yrange, int32_t index,
                            int32_t now) {
  if (bins < 1) bins = 1;
  if (bins > 1024) bins = 1024;
  int64_t bin = 0;
  if (style == 4) {
    bin = index % bins;
  } else if (style >= 0 && style <= 3 && yrange > 0.0f && std::isfinite(yrange)) {
    const float hf = (y - ymin) * static_cast<float>(bins) / yrange;
    // A NaN would pass through the clamp and make the integer conversion undefined, so it is
    // turned into 0 first.
    int64_t h = hf == hf ? static_cast<int64_t>(std::clamp(hf, 0.0f, static_cast<float>(bins))) : 0;
    // Mirrors the upper half onto the lower. With 64 bins, a vertex at three quarters of the
    // height has h = 48 and m = 16.
    const int64_t m = h > (bins >> 1) ? bins - h : h;
    // Styles 2 and 3 drift by one bin for every two clock units. At now = 100, t is 50, so with 64
    // bins h = 48 moves to bin 34 and m = 16 to bin 2.
    const int64_t t = (now / 2) % 4000;
    switch (style) {
      case 0: bin = h; break;
      case 1: bin = m; break;
      case 2: bin = (h + t) % bins; break;
      default: bin = (m + t) % bins; break;
    }
  }
  // Style 0 reaches bin `bins` for the highest vertex: the read stays inside.
  return static_cast<int32_t>(std::clamp<int64_t>(bin, 0, 1023));
}

// Pushes or scales the chosen coordinates of each vertex by the strength of its spectrum bin. With
// from_copy set it works in place on the working copy, keeping a blend or morph already made
// there; otherwise it starts from the object's base copy.
void model3d_fft_distort(const model3d_params* p, int role, int32_t model, int slot, int from_copy) {
  if (model < 0 || model >= model3d_models.count || slot < 0 || slot >= MODEL3D_SLOTS) return;
  scene3d* dst_scene = &model3d_models.model_work[model][slot];
  scene3d* src_scene = from_copy ? dst_scene
                                 : (role == 0 ? &model3d_models.model_base[model][slot]
                                              : &model3d_models.model_base2[model][slot]);
  object3d *src = model3d_object(src_scene), *dst = model3d_object(dst_scene);
  if (!src || !dst) return;
  const int32_t level = role == 0 ? p->distort_level : p->distort2_level;
  const int32_t type = role == 0 ? p->distort_type : p->distort2_type;
  const int32_t style = role == 0 ? p->distort_style : p->distort2_style;
  const uint8_t component = role == 0 ? p->distort_component : p->distort2_component;
  const uint8_t dir = role == 0 ? p->distort_dir : p->distort2_dir;
  const float* fft = fft_values();
  float smin = fft[0], smax = fft[0];
  for (int i = 1; i < 1024; i++) {
    smin = std::min(smin, fft[i]);
    smax = std::max(smax, fft[i]);
  }
  const float srange = smax - smin;
  const int32_t count = common_count(src_scene, dst_scene);
  if (count <= 0) return;
  float ymin = src->vertices[0].y, ymax = src->vertices[0].y;
  for (int32_t v = 1; v < count; v++) {
    ymin = std::min(ymin, src->vertices[v].y);
    ymax = std::max(ymax, src->vertices[v].y);
  }
  const float yrange = ymax - ymin;
  // Written as a negated comparison so that a NaN range also counts as flat.
  const bool flat = !(srange >= 0.005f);
  // The threshold is in 256ths of the spectrum's range: 64 sets it a quarter of the way up from
  // the minimum.
  const float thr = flat ? smax : smin + (static_cast<float>(p->fft_threshold) * 0.00390625f) * srange;
  // A gain of 64 leaves the level as it is. The product is formed in 64 bits because two 32-bit
  // settings could overflow before the division.
  const int32_t A = static_cast<int32_t>(static_cast<int64_t>(p->fft_gain) * level / 64);
  const float Af = static_cast<float>(A);
  static const uint8_t bits[3] = {4, 2, 1};
  for (int32_t k = 0; k < count; k++) {
    const vertex3d& s = src->vertices[k];
    vertex3d& d = dst->vertices[k];
    // The drifting styles follow engine_now, not the clock value that model3d_shape hands to the
    // blend and the morphs.
    const int32_t bin = model3d_distort_bin(style, p->fft_bins, s.y, ymin, yrange, s.index, engine_now);
    const float v = fft[bin];
    // The strength counts from the minimum, not from the threshold, so a bin that just passes the
    // threshold acts with a step rather than from zero.
    const float a = (!flat && v > thr) ? v - smin : 0.0f;
    if (type < 0 || type > 3) continue;
    // Copied first because s and d are the same vertex when working in place.
    float in[3] = {s.x, s.y, s.z};
    float out[3];
    for (int axis = 0; axis < 3; axis++) {
      const float c = in[axis];
      // Bits 4, 2 and 1 stand for x, y and z in both masks; an axis not selected keeps its
      // coordinate.
      if (!(component & bits[axis])) {
        out[axis] = c;
        continue;
      }
      const int32_t sg = (dir & bits[axis]) ? 1 : -1;
      const float sf = static_cast<float>(sg);
      const float sA = static_cast<float>(static_cast<int64_t>(sg) * A);
      if (flat) {
        // No division by a range that is not there: the factor is 0.
        out[axis] = (type <= 1) ? c : 0.0f;
        continue;
      }
      // Types 0 and 1 add to the coordinate, 2 and 3 replace it. sA already contains A, so in
      // types 1 and 3 the offset grows with its square: A = 8 at full strength moves a vertex by
      // 64.
      switch (type) {
        case 0: out[axis] = c + c * Af * a * sf / srange; break;
        case 1: out[axis] = c + Af * a * sA / srange; break;
        case 2: out[axis] = c * Af * a * sf / srange; break;
        default: out[axis] = Af * a * sA / srange; break;
      }
    }
    d.x = out[0];
    d.y = out[1];
    d.z = out[2];
  }
}

// Returns the scene to draw for object o, or null when it must be left out. Both objects use the
// same working copy if they show the same model, so a second call can overwrite the first one's
// result.
scene3d* model3d_shape(const model3d_params* p, int o, int slot, int32_t now) {
  const int32_t m = o == 0 ? p->model : p->model2;
  if (m < 0 || m >= model3d_models.count || slot < 0 || slot >= MODEL3D_SLOTS) return nullptr;
  scene3d* base = o == 0 ? &model3d_models.model_base[m][slot] : &model3d_models.model_base2[m][slot];
  scene3d* work = &model3d_models.model_work[m][slot];
  if (!model3d_object(base) || !model3d_object(work)) return nullptr;
  const uint8_t distort = o == 0 ? p->fft_distort : p->fft2_distort;
  const uint8_t morph = o == 0 ? p->obj_morph : p->obj2_morph;
  const int32_t type = o == 0 ? p->obj_morph_type : p->obj2_morph_type;
  const int32_t level = o == 0 ? p->obj_morph_level : p->obj2_morph_level;
  const int32_t speed = o == 0 ? p->obj_morph_speed : p->obj2_morph_speed;
  const int32_t start = o == 0 ? p->obj_morph_start : p->obj2_morph_start;
  const bool shaping = morph && (type == 0 || type == 1);
  const int32_t q = model3d_sequence_of[m];
  if (q >= 0 && q < model3d_sequence_count) {
    // The blend rewrites the working copy from the members, so it must come first; the morph and
    // then the distortion build on it in place.
    if (!sequence_blend(q, work, slot, now)) return nullptr;
    if (shaping) model3d_morph(model3d_object(work), model3d_object(work), type, level, speed, start, now);
    if (distort) model3d_fft_distort(p, o, m, slot, 1);
    return work;
  }
  // Outside a sequence the distortion goes first, reading the base copy, and the morph then
  // continues from the working copy. Without distortion the morph reads the base directly, so its
  // effect doesn't pile up from frame to frame.
  if (distort) model3d_fft_distort(p, o, m, slot, 0);
  if (shaping)
    model3d_morph(model3d_object(distort ? work : base), model3d_object(work), type, level, speed, start, now);
  return (!distort && !morph) ? base : work;
}
