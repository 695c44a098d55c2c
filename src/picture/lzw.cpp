/*
 * Turns GIF colour indices into LZW codes and back, with one gif_lzw_state per image. The decoder
 * reads codes from the sub-blocks and expands them into rows; the encoder looks up known strings
 * in a hash table and packs their codes. Rows must pass in stream order, because the string table,
 * code width, waiting bits and an unfinished string carry over between them. Both directions must
 * widen codes at the same point, or the codes after it are misread.
 */
#include "picture/lzw.h"

#include <cstdlib>
#include <cstring>

#include "picture/gif_read.h"

namespace {

constexpr int max_code = 4095;
constexpr int max_chain = 4093;
constexpr uint32_t empty_slot = 0xFFFFFFFFu;
constexpr uint32_t hash_mask = 8191;

// Stale suffix bytes may stay: an entry counts as defined by its prefix alone.
void reset_prefixes(gif_lzw_state* s) {
  for (int i = 0; i < 4096; i++) s->dec.prefix[i] = gif_lzw_no_code;
}

// The first byte of the string of code t, or -1 when its chain is broken.
int first_byte(const gif_lzw_state* s, int t) {
  for (int links = 0; t > s->clear_code; links++) {
    if (t > max_code || links >= 4096) return -1;
    t = s->dec.prefix[t];
  }
  return t;
}

}  // namespace

gif_lzw_state* gif_lzw_decoder_new(int min_code_size) {
  // Codes start one bit wider than this size, so 11 already gives the widest code, 12 bits.
  if (min_code_size < 0 || min_code_size > 11) return nullptr;
  auto* s = static_cast<gif_lzw_state*>(calloc(1, sizeof(gif_lzw_state)));
  if (!s) return nullptr;
  s->min_code_size = min_code_size;
  s->clear_code = 1 << min_code_size;
  s->end_code = s->clear_code + 1;
  s->next_code = s->clear_code + 2;
  s->code_width = min_code_size + 1;
  s->code_limit = 1 << s->code_width;
  s->prev_code = gif_lzw_no_code;
  reset_prefixes(s);
  return s;
}

int gif_lzw_read_code(FILE* stream, gif_lzw_state* s) {
  // Codes are packed from the low bit up, so a new byte goes above the bits still waiting, at most
  // 11 of them.
  while (s->bit_count < s->code_width) {
    uint32_t byte = 0;
    if (!s->finished) {
      if (s->buf_pos >= s->buf_len) {
        s->buf_len = gif_read_byte(stream);
        s->buf_pos = 0;
        if (s->buf_len == 0) {
          s->finished = 1;
        } else {
          gif_read_bytes(stream, s->buffer, static_cast<size_t>(s->buf_len));
          byte = s->buffer[0];
          s->buf_pos = 1;
        }
      } else {
        byte = s->buffer[s->buf_pos++];
      }
    }
    s->bit_buffer |= byte << s->bit_count;
    s->bit_count += 8;
  }
  int code = static_cast<int>(s->bit_buffer & ((1u << s->code_width) - 1));
  s->bit_buffer >>= s->code_width;
  s->bit_count -= s->code_width;
  // Past a full table the count stops where it defines nothing more.
  if (s->next_code < max_code + 3) s->next_code++;
  // next_code runs ahead of the entries defined. With min_code_size 2 it is 6 after a clear; the
  // third code raises it to 9, past the limit of 8, so the fourth code is read with 4 bits instead
  // of 3.
  if (s->next_code > s->code_limit && s->code_width < 12) {
    s->code_limit <<= 1;
    s->code_width++;
  }
  return code;
}

void gif_lzw_decode_row(FILE* stream, gif_lzw_state* s, uint8_t* row, int64_t count) {
  int64_t i = 0;
  int prev = s->prev_code;
  // A string may run past the end of a row; what is left of it waits on the stack and opens the
  // next row.
  int sc = s->stack_count;
  uint8_t* stack = s->dec.stack;
  while (sc > 0 && i < count) row[i++] = stack[--sc];
  while (i < count) {
    int c = gif_lzw_read_code(stream, s);
    if (c == s->end_code) {
      // An end code just one pixel short of the row is accepted, and that pixel keeps its value.
      if (count - i != 1) return;
      i++;
      break;
    }
    if (c == s->clear_code) {
      reset_prefixes(s);
      s->next_code = s->end_code + 1;
      s->code_width = s->min_code_size + 1;
      s->code_limit = 1 << s->code_width;
      prev = gif_lzw_no_code;
      s->prev_code = gif_lzw_no_code;
      continue;
    }
    int first;  // first byte of the string of c
    if (c < s->clear_code) {
      first = c;
      row[i++] = static_cast<uint8_t>(c);
    } else {
      if (c > max_code) return;
      int t = c;
      if (s->dec.prefix[c] == gif_lzw_no_code) {
        // Only the entry being defined now may be used undefined: it is the
        // previous string followed by that string's first byte.
        if (c != s->next_code - 2 || prev == gif_lzw_no_code) return;
        first = first_byte(s, prev);
        if (first < 0) return;
        // Pushed first, so it comes out last. Indices 1, 1, 1 with min_code_size 2 arrive as codes
        // 4, 1, 6: when 6 is read next_code is 8, so 6 is the entry being defined, and it expands
        // to 1, 1.
        stack[sc++] = static_cast<uint8_t>(first);
        s->dec.suffix[c] = static_cast<uint8_t>(first);
        t = prev;
      }
      // The chain yields the string from last byte to first, and the stack turns it round. The
      // bounds end the row when a damaged chain runs too long.
      for (int links = 0; t > s->clear_code; links++) {
        if (t > max_code || links > max_chain || sc >= 4095) return;
        stack[sc++] = s->dec.suffix[t];
        t = s->dec.prefix[t];
      }
      first = t;
      stack[sc++] = static_cast<uint8_t>(t);
      while (sc > 0 && i < count) row[i++] = stack[--sc];
    }
    // With a full table codes go on being read against it and nothing is
    // added, until a clear code (encoders may defer the clear).
    int e = s->next_code - 2;
    // The new entry is the previous string plus the first byte of this one; the first code after a
    // clear has no previous string and adds nothing.
    if (prev != gif_lzw_no_code && e <= max_code) {
      if (e < 0) return;
      s->dec.prefix[e] = prev;
      s->dec.suffix[e] = static_cast<uint8_t>(first);
    }
    prev = c;
  }
  s->prev_code = prev;
  s->stack_count = sc;
}

// ---- encoder ----

namespace {

void put_byte(FILE* stream, gif_lzw_state* s, uint8_t byte) {
  if (s->finished) return;
  // A full block goes out only when another byte arrives, so a last block of exactly 255 bytes is
  // left to the flush.
  if (s->buf_len >= 255) {
    s->buffer[255] = 0;
    uint8_t size = 255;
    fwrite(&size, 1, 1, stream);
    fwrite(s->buffer, 1, 255, stream);
    s->buf_len = 0;
  }
  s->buffer[s->buf_len++] = byte;
}

void empty_hash(gif_lzw_state* s) { memset(s->hash, 0xFF, sizeof(s->hash)); }

// Bits needed for the largest colour index of the image (at least 1).
int index_bits(const gif_image* image) {
  // The OR of all indices has the same top bit as the largest: 1, 4 and 6 give 7, so 3 bits.
  uint8_t all = 0;
  if (image->rows) {
    for (int y = 0; y < image->height; y++) {
      const uint8_t* row = image->rows[y];
      if (!row) continue;
      for (int x = 0; x < image->width; x++) all |= row[x];
    }
  }
  int bits = 1;
  while (bits < 8 && (all >> bits)) bits++;
  return bits;
}

}  // namespace

void lzw_put_code(FILE* stream, gif_lzw_state* s, int code) {
  if (code != gif_lzw_flush) {
    s->bit_buffer |= static_cast<uint32_t>(code) << s->bit_count;
    s->bit_count += s->code_width;
    while (s->bit_count >= 8) {
      put_byte(stream, s, static_cast<uint8_t>(s->bit_buffer));
      s->bit_buffer >>= 8;
      s->bit_count -= 8;
    }
  } else {
    // The last partial byte is padded with zero bits; the zero length byte written after the data
    // is the terminator.
    while (s->bit_count > 0) {
      put_byte(stream, s, static_cast<uint8_t>(s->bit_buffer));
      s->bit_buffer >>= 8;
      s->bit_count -= 8;
    }
    s->bit_count = 0;
    s->bit_buffer = 0;
    if (!s->finished) {
      if (s->buf_len > 0) {
        uint8_t size = static_cast<uint8_t>(s->buf_len);
        fwrite(&size, 1, 1, stream);
        fwrite(s->buffer, 1, static_cast<size_t>(s->buf_len), stream);
        s->buf_len = 0;
      }
      uint8_t zero = 0;
      fwrite(&zero, 1, 1, stream);
      s->finished = 1;
    }
  }
  // The encoder defines an entry after writing a code, while the decoder counts before it
  // compares; hence >= here and > there, and both widen after the same code.
  if (s->next_code >= s->code_limit && code <= max_code) {
    s->code_width++;
    s->code_limit = 1 << s->code_width;
  }
}

int gif_lzw_compress(FILE* stream, gif_lzw_state* s, const uint8_t* indices, int64_t count) {
  int64_t j = 0;
  if (s->prefix_code == gif_lzw_no_prefix) {
    if (count <= 0) return s->prefix_code;
    s->prefix_code = indices[0];
    j = 1;
  }
  uint32_t prefix = static_cast<uint32_t>(s->prefix_code);
  uint32_t* hash = s->hash;
  for (; j < count; j++) {
    uint32_t b = indices[j];
    // A slot holds this 20-bit key above a 12-bit code. Fewer than 4096 entries share 8192 slots,
    // so the probe always reaches a match or an empty slot.
    uint32_t key = (prefix << 8) | b;
    uint32_t slot = (key ^ (key >> 12)) & hash_mask;
    uint32_t v;
    while ((v = hash[slot]) != empty_slot && (v >> 12) != key) slot = (slot + 1) & hash_mask;
    if (v != empty_slot) {
      prefix = v & 0xFFF;
      continue;
    }
    lzw_put_code(stream, s, static_cast<int>(prefix));
    prefix = b;
    // The highest code handed out is 4094. The clear code must go out at the old width before the
    // width is reset; the pending index then starts the first string of the new table.
    if (s->next_code >= max_code) {
      lzw_put_code(stream, s, s->clear_code);
      s->next_code = s->end_code + 1;
      s->code_width = s->min_code_size + 1;
      s->code_limit = 1 << s->code_width;
      empty_hash(s);
    } else {
      hash[slot] = (key << 12) | static_cast<uint32_t>(s->next_code);
      s->next_code++;
    }
  }
  s->prefix_code = static_cast<int>(prefix);
  return s->prefix_code;
}

int gif_lzw_encode_image(FILE* stream, const gif_image* image) {
  auto* s = static_cast<gif_lzw_state*>(calloc(1, sizeof(gif_lzw_state)));
  if (!s) return 0;
  // A model whose indices go beyond its table depth (an image without a
  // local table read from a file keeps depth 0) still gets a valid stream.
  int depth = image->table_depth;
  int bits = index_bits(image);
  if (bits > depth) depth = bits;
  s->min_code_size = depth > 2 ? depth : 2;
  if (s->min_code_size > 8) s->min_code_size = 8;
  s->clear_code = 1 << s->min_code_size;
  s->end_code = s->clear_code + 1;
  s->next_code = s->clear_code + 2;
  s->code_width = s->min_code_size + 1;
  s->code_limit = 1 << s->code_width;
  s->prefix_code = gif_lzw_no_prefix;
  empty_hash(s);
  uint8_t size_byte = static_cast<uint8_t>(s->min_code_size);
  fwrite(&size_byte, 1, 1, stream);
  lzw_put_code(stream, s, s->clear_code);

  int height = image->height > 0 ? image->height : 0;
  int width = image->width > 0 ? image->width : 0;
  uint8_t* zero_row = nullptr;  // stands in for rows a model lacks
  auto feed = [&](int y) {
    const uint8_t* row = image->rows ? image->rows[y] : nullptr;
    if (!row) {
      if (!zero_row) zero_row = static_cast<uint8_t*>(calloc(static_cast<size_t>(width) + 1, 1));
      if (!zero_row) return;
      row = zero_row;
    }
    gif_lzw_compress(stream, s, row, width);
  };
  if (width > 0) {
    if (!image->interlaced) {
      for (int y = 0; y < height; y++) feed(y);
    } else {
      // With 10 rows the passes take rows 0 8, then 4, then 2 6, then 1 3 5 7 9.
      static const int start[4] = {0, 4, 2, 1};
      static const int step[4] = {8, 8, 4, 2};
      for (int pass = 0; pass < 4; pass++)
        for (int y = start[pass]; y < height; y += step[pass]) feed(y);
    }
  }
  free(zero_row);
  // A code is written only when its string stops matching, so the last string is still pending and
  // must precede the end code.
  if (s->prefix_code != gif_lzw_no_prefix) lzw_put_code(stream, s, s->prefix_code);
  lzw_put_code(stream, s, s->end_code);
  lzw_put_code(stream, s, gif_lzw_flush);
  free(s);
  return 1;
}
