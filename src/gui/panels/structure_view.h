// The structure view: a full-page window over the output preview that draws
// the engine's signal path as a graph of layers, post-effect chains, mixes,
// the final colour stage and the output. Engine thread only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "gui/gui_items.h"
#include "gui/gui_windows.h"
#include "picture/picture.h"

struct structure_node {
  int32_t node;     // 0..12, -1 ends the table
  int32_t column;   // 0..7
  uint32_t colour;  // low byte red, then green, then blue
  int32_t input_a;  // node numbers, -2 for none
  int32_t input_b;
  int32_t spare;
  int32_t x, y;     // written while the graph is drawn
};

constexpr int STRUCTURE_ROWS = 14;  // 13 rows and the end row
extern structure_node structure_graphs[4][STRUCTURE_ROWS];  // tables A, B, C, D

extern gui_window structure_window;
extern uint8_t structure_shown;
extern picture structure_label_picture;
extern widget_custom structure_graph_item;
extern widget_callback structure_graph_refresh_item;

// The label and the detail text of a node (the detail may be empty).
void structure_node_label(int32_t node, char* out, size_t cap);
void structure_node_detail(int32_t node, char* out, size_t cap);
void structure_open();
void structure_header_draw(int32_t cx, int32_t cy, widget_custom* item);
// The table the two master options choose (0 A .. 3 D).
int structure_table_index();
void structure_graph_draw();
void structure_graph_render(structure_node* table, int32_t ox, int32_t oy);
void structure_graph_item_draw(int32_t x, int32_t y, widget_custom* item);
void structure_graph_refresh(int32_t bit);
