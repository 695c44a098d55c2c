// The model viewer's module: the model list with its sequences, the per-slot
// model copies, the texture list, and the answer to each source command.
#include "sources/3d/model3d.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/data_files.h"
#include "core/data_pack.h"
#include "core/data_text.h"
#include "core/frames.h"
#include "core/log.h"
#include "core/source_host.h"
#include "core/text_fields.h"
#include "gui/gui_windows.h"
#include "core/mixer_state.h"
#include "picture/image_cache.h"
#include "render3d/load_3ds.h"
#include "render3d/model3d_loader.h"

// At start-up the list text becomes rows of the model table: an entry's file is loaded into slot
// 0's base copy and spread from there to the other slots and roles. The largest vertex count among
// the loaded models then sizes the dot and merge tables, so the parse has to finish before the
// render set-up. Parsing appends to the current counts, which is why the reset runs first. Later
// commands arrive through model3d_dispatch, which hands them to the shared source dispatcher with
// the module's table of callbacks. The texture list is empty after start-up and is refilled by the
// picture-list command.
model3d_model_table model3d_models;
model3d_sequence model3d_sequences[MODEL3D_SEQUENCES_MAX];
int32_t model3d_sequence_count = 0;
// Holds -1 for a model that belongs to no sequence.
int32_t model3d_sequence_of[MODEL3D_MODELS_MAX];
picture* model3d_textures[MODEL3D_TEXTURES_MAX];
int32_t model3d_texture_count = 0;
// One row per slot: object 1's 26 motion fields, then object 2's from index 26. The master morph
// starts its blend from these values.
int32_t model3d_morph_store[MODEL3D_SLOTS][2 * MODEL3D_MOTION_FIELDS];
model3d_params model3d_static;

namespace {

// A list line's file name may take what a model name leaves after the folder.
constexpr size_t LIST_NAME_MAX = 120;
constexpr size_t LIST_FIELD_MAX = 15;
constexpr int LIST_LINE_CAPACITY = 510;  // characters a list line keeps

// The comparison is case-sensitive. The length test comes first so that a short text is not read
// from before its start.
bool ends_with(const char* text, const char* end) {
  size_t n = strlen(text), e = strlen(end);
  return n >= e && strcmp(text + n - e, end) == 0;
}

// Loads list entry m from path into all twelve copies: the file is read once
// and copied, so every copy holds the same data.
void load_entry(int32_t m, const char* path) {
  // Slot 0's base copy is the master: the other eleven are made from it, and the model's name is
  // read from it.
  scene3d* first = &model3d_models.model_base[m][0];
  if (ends_with(path, ".3d"))
    load_3d_model(path, first);
  else if (ends_with(path, ".3ds"))
    load_3ds(path, first);
  else
    return;
  for (int s = 0; s < MODEL3D_SLOTS; s++) {
    scene3d* copies[3] = {&model3d_models.model_base[m][s], &model3d_models.model_base2[m][s],
                          &model3d_models.model_work[m][s]};
    for (scene3d* c : copies)
      if (c != first && !scene3d_copy(c, first)) log_printf("3dview: no memory for a copy of %s", path);
  }
}

// The duration field: its leading decimal value; below 1 it counts as a second.
int32_t list_duration(const char* text) {
  int32_t d = text_atoi(text);
  return d < 1 ? 1000 : d;
}

// Writes inside the string only, since the text is known to be longer than max at that point.
void cut(char* text, size_t max) {
  if (strlen(text) > max) text[max] = 0;
}

// Clears the marks texture_choice sets when a texture comes from another slot's output.
void release(source_ctx* ctx) {
  if (ctx->slot < MODEL3D_SLOTS)
    for (int k = 0; k < 4; k++) mixer_state.slot_input_use[ctx->slot][k] = 0;
}

// Texture numbers are positions in this filtered list, not in the cache: with cached types 2, 1, 2
// the third picture becomes texture 1. Looking at no more than 256 cache entries also bounds the
// writes.
void texture_list_build() {
  model3d_texture_count = 0;
  int32_t n = img_cache_count();
  for (int32_t i = 0; i < n && i < MODEL3D_TEXTURES_MAX; i++) {
    picture* pic = img_cache_get(i);
    if (pic && pic->type == 2) model3d_textures[model3d_texture_count++] = pic;
  }
}

}  // namespace

// One copy moves all 26 fields because they lie in the block in the same order as in the struct.
// The asserts stop the build if the distance from first to last field changes.
model3d_motion model3d_motion_of(const model3d_params* p, int o) {
  model3d_motion m;
  static_assert(offsetof(model3d_params, rot_zadd) - offsetof(model3d_params, scale) == 25 * 4, "packed motion");
  static_assert(offsetof(model3d_params, rot_zadd2) - offsetof(model3d_params, scale2) == 25 * 4, "packed motion");
  memcpy(&m, o == 0 ? &p->scale : &p->scale2, sizeof m);
  return m;
}

// The vertex array counts one extra entry per face, which is taken off here: 20 vertices with 12
// faces give 8.
int32_t model3d_vertex_count(const scene3d* scene) {
  if (!scene || scene->object_count <= 0 || !scene->objects) return 0;
  const object3d& o = scene->objects[0];
  int32_t n = o.vertex_num - o.face_num;
  return n > 0 ? n : 0;
}

object3d* model3d_object(scene3d* scene) {
  if (!scene || scene->object_count <= 0 || !scene->objects) return nullptr;
  return &scene->objects[0];
}

const char* model3d_model_name(int32_t model) {
  if (model < 0 || model >= model3d_models.count) return "";
  return model3d_models.model_base[model][0].name;
}

// A line "is" opens a sequence and later "if" lines join it, even with plain lines between them.
// For example, a (is, 2000), b (if, 500) and c (no kind) give one sequence with members 0 and 1
// and durations 2000 and 500, while c keeps -1.
void model3d_list_parse(const uint8_t* text, int32_t size) {
  int32_t cursor = 0, length = size;
  char line[LIST_LINE_CAPACITY + 1];
  int32_t open = -1;  // the sequence opened last
  while (model3d_models.count < MODEL3D_MODELS_MAX &&
         read_line_mem(text, &length, &cursor, line, LIST_LINE_CAPACITY + 1, 1)) {
    if (line[0] == ';') continue;
    char file[TEXT_FIELD_MAX], kind[TEXT_FIELD_MAX], duration[TEXT_FIELD_MAX], mode[TEXT_FIELD_MAX];
    text_field_first(line, file, sizeof file);
    text_field2(line, kind, sizeof kind);
    text_field3(line, duration, sizeof duration);
    text_field4(line, mode, sizeof mode);
    // Longer fields than their records hold are cut, as the records would.
    cut(file, LIST_NAME_MAX);
    cut(kind, LIST_FIELD_MAX);
    cut(duration, LIST_FIELD_MAX);
    cut(mode, LIST_FIELD_MAX);
    const int32_t m = model3d_models.count;
    char path[SCENE3D_NAME_SIZE + 16];
    snprintf(path, sizeof path, "3dview\\%s", file);
    log_printf("loading: %s", file);
    load_entry(m, path);
    model3d_sequence_of[m] = -1;
    if (strcmp(kind, "is") == 0 && model3d_sequence_count < MODEL3D_SEQUENCES_MAX) {
      open = model3d_sequence_count++;
      model3d_sequence& q = model3d_sequences[open];
      q.start.store(-1);
      memset(q.durations, 0, sizeof q.durations);
      memset(q.members, 0, sizeof q.members);
      q.durations[0] = list_duration(duration);
      q.members[0] = m;
      // Only the exact word "once" stops the looping; an empty mode loops. The mode on "if" lines
      // is not used.
      q.loop = strcmp(mode, "once") == 0 ? 0 : 1;
      q.count = 1;
      model3d_sequence_of[m] = open;
    } else if (strcmp(kind, "if") == 0 && open >= 0 && model3d_sequences[open].count < MODEL3D_MEMBERS_MAX) {
      model3d_sequence& q = model3d_sequences[open];
      q.durations[q.count] = list_duration(duration);
      q.members[q.count] = m;
      q.count++;
      model3d_sequence_of[m] = open;
    }
    // The entry counts whether or not its file loaded, so the numbers of later models do not
    // depend on a missing file.
    model3d_models.count++;
  }
}

// Clears whole tables rather than the counted part, and frees the render buffers too, so
// model3d_render_setup must run again before dots or merges can be drawn.
void model3d_reset() {
  for (int32_t m = 0; m < MODEL3D_MODELS_MAX; m++)
    for (int s = 0; s < MODEL3D_SLOTS; s++) {
      scene3d* copies[3] = {&model3d_models.model_base[m][s], &model3d_models.model_base2[m][s],
                            &model3d_models.model_work[m][s]};
      for (scene3d* c : copies) {
        scene3d_free(c);
        c->name[0] = 0;
      }
    }
  model3d_models.count = 0;
  model3d_sequence_count = 0;
  for (int32_t& q : model3d_sequence_of) q = -1;
  model3d_texture_count = 0;
  for (picture*& t : model3d_textures) t = nullptr;
  memset(model3d_morph_store, 0, sizeof model3d_morph_store);
  model3d_render_free();
}

namespace {

void startup() {
  model3d_reset();
  uint8_t* text = nullptr;
  int32_t size = data_read_pack_or_disk_max("3dview\\list.txt", &text, DATA_LIST_MAX);
  data_text_refused(&text, &size, "3dview\\list.txt");
  if (size >= 0 && text) {
    model3d_list_parse(text, size);
  } else {
    log_line("3dview: list file 3dview\\list.txt not read");
  }
  free(text);
  // Starts at 1 so the tables get at least one entry. Looking at slot 0's base copies is enough,
  // as the others hold the same data.
  int32_t largest = 1;
  for (int32_t m = 0; m < model3d_models.count; m++) {
    const scene3d& c = model3d_models.model_base[m][0];
    for (int32_t i = 0; i < c.object_count; i++) {
      int32_t n = c.objects[i].vertex_num - c.objects[i].face_num;
      if (n > largest) largest = n;
    }
  }
  // Running out of memory is not fatal here: the dot and merge passes test their tables and skip
  // themselves.
  if (!model3d_render_setup(largest)) log_line("3dview: no memory for the dot lists");
  for (picture*& t : model3d_textures) t = nullptr;
  model3d_texture_count = 0;
}

const source_module model3d_module = {
    .block = &model3d_static, .block_size = sizeof(model3d_params), .needs = MODULE_NEEDS_SLOT | MODULE_NEEDS_FRAME,
    .startup = [](source_ctx*) { startup(); },
    .defaults = [](source_ctx* ctx) {
      model3d_defaults(&model3d_static);
      // The kept background starts black on the slot's new source.
      if (ctx->slot < MODEL3D_SLOTS) {
        if (uint32_t* keep = slot_keep_frame(ctx->slot))
          memset(keep, 0, static_cast<size_t>(frame_width) * static_cast<size_t>(frame_height) * 4);
      }
    },
    .input = model3d_input,
    .render = [](source_ctx* ctx) {
      // The render state, dot lists and model copies have four rows, so a higher slot draws
      // nothing.
      if (ctx->slot < MODEL3D_SLOTS) model3d_render(ctx);
    },
    .save = model3d_save_lines,
    .load = [](source_ctx* ctx) {
      if (ctx->line) model3d_load_line(ctx);
    },
    .release = release,
    .panel = model3d_panel_build,
    .piclist = [](source_ctx*) { texture_list_build(); },
};

}  // namespace

void model3d_dispatch(uint8_t command, source_ctx* ctx) { source_module_dispatch(model3d_module, command, ctx); }
