// The poem list: list lines, poem files cut into words, each word rendered
// once and placed on a random walk through the poem's space.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/crand.h"
#include "core/data_files.h"
#include "core/log.h"
#include "core/memory.h"
#include "core/source_host.h"
#include "picture/truetype_text.h"
#include "sources/text/poemviz.h"
#include "sources/text/text_data.h"

// Builds the poem table that the renderer walks. Each list line fills the next entry, reads its
// text file and cuts it into words, which are rendered, placed and linked in reading order. The
// entry owns its text and word chain, and each word owns its units and picture, until the reset
// frees them. Reading the list also sets up one scratch picture per slot for the renderer's scaled
// glyphs.
poem_entry poem_list[POEM_LIST_MAX];
int32_t poem_count = 0;
picture poem_scratch[SLOT_COUNT];

namespace {

constexpr const char* list_name = "poemviz\\list.txt";

bool is_separator(uint16_t u) {
  return u == ' ' || u == ',' || u == '.' || u == '!' || u == '?' || u == '\r' || u == '\n';
}

// For a non-negative crand() the step is -64..63, and the clamp keeps the walk inside the poem's
// space.
float walk(float from) {
  float v = from + float(crand() % 128 - 64);
  return std::clamp(v, -512.0f, 512.0f);
}

// Collects the units of one word at a time. The position carries over from word to word, so
// neighbours in the text stay close in space.
struct word_builder {
  poem_entry* entry;
  poem_word* last = nullptr;
  float x = 0, y = 0, z = 0;
  uint16_t units[POEM_WORD_UNITS];
  int32_t count = 0;

  void end(uint8_t sentence_end) {
    // A run of separators, such as a full stop and a space, ends one word and adds no empty ones.
    if (count == 0) return;
    poem_word* w = nullptr;
    if (!alloc_zeroed(&w, int32_t(sizeof(poem_word)))) return;
    // The extra unit stays zero from the allocation and ends the text; length leaves it out.
    if (!alloc_zeroed(&w->text, int32_t((count + 1) * 2))) {
      free(w);
      count = 0;
      return;
    }
    memcpy(w->text, units, size_t(count) * 2);
    w->length = count * 2;
    w->sentence_end = sentence_end;
    count = 0;
    ft_render_text(reinterpret_cast<const char*>(w->text), 1, w->length, entry->font, uint8_t(entry->size),
                   entry->spacing, entry->shift, &w->pic, 8, 8, 0);
    x = walk(x);
    y = walk(y);
    z = walk(z);
    w->x = x;
    w->y = y;
    w->z = z;
    if (last)
      last->next = w;
    else
      entry->words = w;
    last = w;
  }
};

}  // namespace

// The separator that closes a word decides its sentence_end, which later breaks the drawn line.
// Units beyond POEM_WORD_UNITS in one word are dropped.
void poem_cut_words(poem_entry* e, const uint8_t* bytes, int32_t text_size) {
  auto* b = new word_builder{};
  b->entry = e;
  // Units from byte 2 (the byte-order mark is skipped); a lone byte at the
  // end is no unit. The end of the text ends the last word.
  for (int32_t pos = 2; pos + 1 < text_size; pos += 2) {
    const uint16_t u = uint16_t(bytes[pos] | bytes[pos + 1] << 8);
    if (is_separator(u)) {
      b->end(u == '.' || u == '!' || u == '?');
    } else if (b->count < POEM_WORD_UNITS) {
      b->units[b->count++] = u;
    }
  }
  b->end(0);
  delete b;
}

void poemviz_list_entry(const char* line) {
  if (poem_count >= POEM_LIST_MAX) return;
  poem_entry& e = poem_list[poem_count];
  e = poem_entry{};
  text_list_fields f;
  text_list_parse(line, "poemviz\\", "fonts\\", "Poemviz", &f);
  text_list_apply(e, e.path, f);
  int32_t size = e.path[0] ? text_data_read(e.path, &e.text) : -1;
  // An unreadable poem still takes its place in the list, with loaded 0 and no words, so later
  // poems keep their numbers.
  if (size < 0) {
    free(e.text);
    e.text = nullptr;
    ++poem_count;
    return;
  }
  e.text_size = e.unicode ? size - 2 : size;
  if (e.text_size > 2) poem_cut_words(&e, e.text, e.text_size);
  e.loaded = 1;
  ++poem_count;
}

void poemviz_read_list(source_ctx* ctx) {
  poem_count = 0;
  auto more = [] { return poem_count < POEM_LIST_MAX; };
  if (!text_list_read(list_name, more, poemviz_list_entry, "Poemviz: error load dat\\poemviz\\list.txt")) {
    ctx->failed = 1;
    return;
  }
  // The renderer limits scaled words to these dimensions, so they also set the largest glyphs on
  // screen.
  for (int s = 0; s < SLOT_COUNT; ++s) picture_alloc8(&poem_scratch[s], 2 * frame_width, frame_height / 2);
}

// Walks the whole table, not just the first poem_count entries. Each next pointer is read before
// its word is freed.
void poemviz_reset() {
  for (int i = 0; i < POEM_LIST_MAX; ++i) {
    poem_entry& e = poem_list[i];
    for (poem_word* w = e.words; w;) {
      poem_word* next = w->next;
      free(w->text);
      picture_free(&w->pic);
      free(w);
      w = next;
    }
    free(e.text);
    e = poem_entry{};
  }
  poem_count = 0;
  for (picture& p : poem_scratch) {
    picture_free(&p);
    p = picture{};
  }
}
