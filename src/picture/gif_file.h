// The in-memory form of one GIF data stream: header, logical screen with its
// global colour table, and every image and extension block in stream order.
// Images hold their pixels as rows of colour indices in display order;
// extensions keep their raw data sub-blocks uninterpreted.
#pragma once
#include <cstddef>
#include <cstdint>

// A global or local colour table. count 0 stands for an absent table.
// Each entry is 4 bytes: 0xFF, red, green, blue.
struct gif_colour_table {
  int count;
  uint8_t* entries;
};

// Logical Screen Descriptor with the Global Color Table.
struct gif_screen {
  int width;
  int height;
  int has_global_table;
  int colour_resolution;  // 1..8
  int sorted;
  int table_depth;        // 1..8: the table has 2^table_depth entries
  int background_index;
  int aspect_ratio;
  gif_colour_table* table;  // always present
};

// Image Descriptor, Local Color Table and the decoded image.
struct gif_image {
  int left;
  int top;
  int width;
  int height;
  int has_local_table;
  int interlaced;
  int sorted;
  int reserved;     // bits 3 and 4 of the packed byte, kept as read
  int table_depth;  // with a local table: 1..8; else 0 (or the depth in force)
  gif_colour_table* table;  // always present
  uint8_t** rows;           // height rows of width indices, display order
};

// One data sub-block (1..255 bytes when read from a stream).
struct gif_sub_block {
  int size;
  uint8_t* data;
};

struct gif_extension {
  int label;
  int data_block_count;
  gif_sub_block** data_blocks;
};

struct gif_block {
  int introducer;  // 0x2C image, 0x21 extension, 0x3B trailer
  gif_image* image;
  gif_extension* extension;
};

struct gif_file {
  char signature[8];  // six header bytes and NUL
  gif_screen* screen;
  int block_count;
  gif_block** blocks;
};

// Coder state of one image's data, shared in layout by the LZW decoder and
// the LZW encoder; the tables at the end differ by use.
struct gif_lzw_state {
  int min_code_size;
  int clear_code;
  int end_code;
  int next_code;
  int code_width;
  int code_limit;
  int prev_code;    // decoder: 4098 = none
  int prefix_code;  // encoder: 4097 = no byte taken yet
  int stack_count;
  int bit_count;
  uint32_t bit_buffer;
  int finished;
  int buf_pos;
  int buf_len;
  uint8_t buffer[256];
  union {
    struct {
      uint8_t stack[4096];
      uint8_t suffix[4096];
      int32_t prefix[4096];
    } dec;
    uint32_t hash[8192];
  };
};

// Special codes of the coder state.
constexpr int gif_lzw_no_code = 4098;    // decoder: no previous code / undefined entry
constexpr int gif_lzw_no_prefix = 4097;  // encoder: no byte taken yet
constexpr int gif_lzw_flush = 4096;      // encoder: flush the output

// Limits on untrusted input: a larger image is refused by the reader, and a
// file whose images add up to more pixels stops being read there. The same
// figures bound the pictures made from a model.
constexpr uint64_t gif_max_image_pixels = uint64_t(1) << 26;
constexpr uint64_t gif_max_total_pixels = uint64_t(1) << 28;
// A file of more images or blocks (each image is a picture of the animation,
// and tiny ones cost next to nothing of the pixel budget) stops being read
// there: millions of one-pixel frames would take seconds and gigabytes.
constexpr int gif_max_images = 65536;
constexpr int gif_max_blocks = 4 * gif_max_images;
// The limits in force (the figures above unless lowered, e.g. by a fuzzer
// that needs each input to stay cheap). Values above the figures are cut.
void gif_set_limits(uint64_t image_pixels, uint64_t total_pixels);
uint64_t gif_image_pixel_limit();
uint64_t gif_total_pixel_limit();

gif_file* gif_file_new();
void gif_file_free(gif_file* gif);  // null is accepted
gif_block* gif_block_new();
void gif_block_free(gif_block* block);  // null is accepted
gif_image* gif_image_new();
void gif_image_free(gif_image* image);
gif_extension* gif_extension_new();
void gif_extension_free(gif_extension* ext);
gif_sub_block* gif_sub_block_new(int size);

// Makes count zero-filled entries in a table (0 on failure: count left 0).
int gif_colour_table_alloc(gif_colour_table* table, int count);
// Gives an image height zero-filled rows of width bytes (0 on failure: no rows).
int gif_image_alloc_rows(gif_image* image);
// Appends in place, growing the array; 0 when it cannot grow (nothing appended).
int gif_file_append(gif_file* gif, gif_block* block);
int gif_extension_append(gif_extension* ext, gif_sub_block* sub);
