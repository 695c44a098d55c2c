// The clip-line reader: one list line into one clip record, with the bank
// and key state that automatic lines draw from.
#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "control/scripts.h"
#include "core/data_files.h"
#include "core/log.h"
#include "core/text_fields.h"
#include "sources/media/aviplay/aviplay_clips.h"

namespace {

constexpr char CLIP_FOLDER[] = "dat\\aviplay\\";
constexpr char TEST_FOLDER[] = "aviplay\\";
// Words are read into buffers far longer than any field, so an overlong word
// is seen as such instead of being cut silently.
constexpr size_t WORD_MAX = 600;

// Bank key letters used so far in bank b, as bits of the key order.
uint32_t keys_used(int b, const char* key_order) {
  uint32_t used = 0;
  for (int i = 0; i < clip_count; ++i) {
    if (clips[i].bank != b) continue;
    const char* at = strchr(key_order, clips[i].key);
    if (clips[i].key && at) used |= 1u << (at - key_order);
  }
  return used;
}

int first_free_key(uint32_t used, const char* key_order) {
  int n = static_cast<int>(strlen(key_order));
  for (int i = 0; i < n && i < 32; ++i)
    if (!(used & (1u << i))) return key_order[i];
  return 0;
}

// A bank or key for an automatic line: false when no bank has room.
bool automatic_place(const char* key_order, int* bank, int* key) {
  if (into_bank != -1) {
    *bank = into_bank;
    int k = first_free_key(keys_used(into_bank, key_order), key_order);
    // A full bank chosen by into_bank still takes the clip, on the first key.
    *key = k ? k : key_order[0];
    return true;
  }
  for (int b = bank_free < 0 ? 0 : bank_free; b < AVI_BANKS; ++b) {
    if (bank_counts[b] >= AVI_BANK_KEYS) continue;
    int k = first_free_key(keys_used(b, key_order), key_order);
    if (k) {
      *bank = b;
      *key = k;
      return true;
    }
  }
  return false;
}

// The value of a valued option word: after its first '=', up to a second.
void option_value(const char* word, char* out, size_t cap) {
  const char* v = strchr(word, '=');
  v = v ? v + 1 : word + strlen(word);
  const char* end = strchr(v, '=');
  size_t n = end ? static_cast<size_t>(end - v) : strlen(v);
  if (n >= cap) n = cap - 1;
  memcpy(out, v, n);
  out[n] = 0;
}

// Copies text into a fixed field, cut to fit.
template <size_t N>
void set_text(char (&field)[N], const char* text) {
  size_t n = strlen(text);
  if (n >= N) n = N - 1;
  memcpy(field, text, n);
  field[n] = 0;
}

// Frames and times: negative values count as unset.
int32_t frame_value(const char* v) {
  int32_t n = text_atoi(v);
  return n < 0 ? -1 : n;
}

int32_t time_value(const char* v) {
  if (!time_text_check(v)) return -1;
  for (int i : {0, 1, 3, 4, 6, 7, 9, 10, 11})
    if (!isdigit(static_cast<unsigned char>(v[i]))) return -1;
  int32_t t = time_text_to_ms(v);
  return t < 0 ? -1 : t;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Applies one option word; false when the word makes the line unusable.
bool apply_option(avi_clip* c, const char* word) {
  static const struct {
    const char* word;
    size_t offset;
    uint8_t value;
  } flags[] = {
      {"nostretch", offsetof(avi_clip, nostretch), 1}, {"preload", offsetof(avi_clip, preload), 1},
      {"noloop", offsetof(avi_clip, loop), 0},         {"pingpong", offsetof(avi_clip, pingpong), 1},
      {"direct_stream", offsetof(avi_clip, direct_stream), 1},
      {"deinterlace", offsetof(avi_clip, deinterlace), 1},
      {"odd_field", offsetof(avi_clip, even_field), 0}, {"even_field", offsetof(avi_clip, even_field), 1},
      {"zoom_all", offsetof(avi_clip, zoom_all), 1},
  };
  for (const auto& f : flags)
    if (strcmp(word, f.word) == 0) reinterpret_cast<uint8_t*>(c)[f.offset] = f.value;
  char v[WORD_MAX];
  // "midi=NN": two hexadecimal digits, high digit first; above 0x7F ignored.
  if (strncmp(word, "midi=", 5) == 0) {
    int hi = hex_digit(word[5]), lo = word[5] ? hex_digit(word[6]) : -1;
    if (hi >= 0 && lo >= 0 && word[7] == 0 && hi * 16 + lo <= 0x7F) c->midi_note = hi * 16 + lo;
  }
  if (strstr(word, "start_frame=")) option_value(word, v, sizeof v), c->start_frame = frame_value(v);
  if (strstr(word, "end_frame=")) option_value(word, v, sizeof v), c->end_frame = frame_value(v);
  if (strstr(word, "start_time=")) option_value(word, v, sizeof v), c->start_time = time_value(v);
  if (strstr(word, "end_time=")) option_value(word, v, sizeof v), c->end_time = time_value(v);
  if (strstr(word, "name=")) option_value(word, v, sizeof v), set_text(c->name, v);
  if (strstr(word, "group=")) option_value(word, v, sizeof v), set_text(c->group, v);
  if (strstr(word, "next=")) option_value(word, v, sizeof v), set_text(c->next, v);
  if (strstr(word, "prev=")) option_value(word, v, sizeof v), set_text(c->prev, v);
  if (strstr(word, "sound=")) {
    option_value(word, v, sizeof v);
    char path[WORD_MAX + sizeof CLIP_FOLDER];
    if (strchr(v, ':')) {
      snprintf(path, sizeof path, "%s", v);
    } else {
      snprintf(path, sizeof path, "%s%s", CLIP_FOLDER, v);
    }
    if (strlen(path) >= sizeof c->sound) {
      log_line("AVIPLAY: sound path too long: %.60s...", path);
      return false;
    }
    set_text(c->sound, path);
    c->has_sound = 1;
  }
  return true;
}

// Replaces the last part (after the last '\') of a path by name.
void replace_last_part(char* path, size_t cap, const char* name) {
  char* cut = strrchr(path, '\\');
  size_t at = cut ? static_cast<size_t>(cut - path + 1) : 0;
  snprintf(path + at, cap - at, "%s", name);
}

// A regular file on disk: clips are never taken from the pack.
bool clip_file_exists(const char* file) {
  char disk[WORD_MAX + 32];
  if (!data_disk_path(disk, sizeof disk, file, 0)) return false;
  struct stat st {};
  return stat(disk, &st) == 0 && S_ISREG(st.st_mode);
}

// The thumbnail beside the clip: its extension replaced by ".tga", or ".tga"
// appended when it has none (or is ".tga" itself), never the clip file.
void thumb_name(char* out, size_t cap, const char* file) {
  const char* slash = strrchr(file, '\\');
  const char* dot = strrchr(file, '.');
  size_t n = strlen(file);
  if (dot && (!slash || dot > slash) && strcmp(dot, ".tga") != 0) n = static_cast<size_t>(dot - file);
  snprintf(out, cap, "%.*s.tga", static_cast<int>(n), file);
}

}  // namespace

void aviplay_list_line(const char* line, const char* name_override, const char* key_order) {
  if (clip_count < 0 || clip_count >= AVI_CLIPS_MAX) return;
  avi_clip* c = &clips[clip_count];
  picture_free(&c->thumb);
  memset(c, 0, sizeof *c);
  c->loop = 1;
  c->midi_note = -1;
  c->start_frame = c->end_frame = -1;
  c->start_time = c->end_time = -1;

  char word[WORD_MAX];
  text_field_nth(line, word, 0, '=', 1, sizeof word);
  if (strcmp(word, "into_bank") == 0 || strcmp(word, "bank_free") == 0) {
    char value[WORD_MAX];
    text_field_nth(line, value, 1, '=', 1, sizeof value);
    int n = text_atoi(value);
    if (word[0] == 'i') {
      into_bank = n < 1 ? 0 : n % AVI_BANKS;
    } else if (n < 0 || n >= AVI_BANKS) {
      log_line("AVIPLAY: bank_free %d outside 0..99, line ignored", n);
    } else {
      into_bank = -1;
      bank_free = n;
    }
    return;
  }

  const bool automatic = line[0] == '_' && line[1] && line[2] == '_';
  int auto_bank = 0, auto_key = 0;
  if (automatic && !automatic_place(key_order, &auto_bank, &auto_key)) return;

  bool counted = false;
  text_field_nth(line, word, 0, ' ', 1, sizeof word);
  if (word[0]) {
    int bank = automatic ? auto_bank : text_atoi(word);
    if (bank < 0 || bank >= AVI_BANKS) {
      log_line("AVIPLAY: bank %d outside 0..99: %.60s", bank, line);
      return;
    }
    c->bank = static_cast<uint8_t>(bank);
    for (int n = 1;; ++n) {
      if (n == 2) {
        text_field_nth_quoted(line, word, n, ' ', '"', sizeof word);
      } else {
        text_field_nth(line, word, n, ' ', 1, sizeof word);
      }
      if (!word[0]) break;
      if (n == 1) {
        c->key = static_cast<uint8_t>(automatic ? auto_key : toupper(static_cast<unsigned char>(word[0])));
      } else if (n == 2) {
        char file[WORD_MAX + 32], test[WORD_MAX + 32];
        if (strchr(word, ':')) {
          snprintf(file, sizeof file, "%s", word);
          snprintf(test, sizeof test, "%s", word);
        } else {
          snprintf(file, sizeof file, "%s%s", CLIP_FOLDER, word);
          snprintf(test, sizeof test, "%s%s", TEST_FOLDER, word);
        }
        if (name_override) {
          replace_last_part(file, sizeof file, name_override);
          replace_last_part(test, sizeof test, name_override);
        }
        if (strlen(file) >= sizeof c->file) {
          log_line("AVIPLAY: path too long: %.60s...", file);
          return;
        }
        if (!clip_file_exists(file)) {
          log_line("AVIPLAY: %s does not exists!", test);
          return;
        }
        set_text(c->file, file);
        char thumb[sizeof c->file + 8];
        thumb_name(thumb, sizeof thumb, c->file);
        if (strlen(thumb) >= sizeof c->thumb_file) {
          log_line("AVIPLAY: path too long: %.60s...", thumb);
          return;
        }
        set_text(c->thumb_file, thumb);
        counted = true;
      } else if (!apply_option(c, word)) {
        return;
      }
    }
  }
  if (!c->name[0]) {
    const char* part = strrchr(c->file, '\\');
    part = part ? part + 1 : c->file;
    size_t n = strlen(part);
    if (n > 4) {
      char name[sizeof c->file];
      memcpy(name, part, n - 4);
      name[n - 4] = 0;
      set_text(c->name, name);
    }
  }
  if (counted) bank_counts[c->bank]++;
  clip_count++;
}
