// The commands the picture sources answer alike: their parameter lines
// through each source's save and load functions, and the picture list's
// growth at cmd_piclist and cmd_picadd.
#pragma once
#include <cstdint>

#include "core/source_host.h"
#include "sources/picture/picture_list.h"

using line_writer_fn = void (*)(const char*);

// cmd_save and cmd_load on the block; true when the command was one of them.
template <typename P>
bool source_line_commands(uint8_t command, const source_ctx* ctx, P* block, void (*save)(const P*, line_writer_fn),
                          void (*load)(P*, const char*)) {
  if (command == cmd_save) {
    if (ctx->line_writer) save(block, ctx->line_writer);
    return true;
  }
  if (command == cmd_load) {
    if (ctx->line) load(block, ctx->line);
    return true;
  }
  return false;
}

// cmd_piclist appends every foreign 32-bit picture of the image cache; when
// the source takes announced pictures, cmd_picadd appends a 32-bit one. True
// when the command was one of them.
inline bool source_list_commands(uint8_t command, const source_ctx* ctx, picture_list* list, const char* owner,
                                 bool takes_added) {
  if (command == cmd_piclist) {
    picture_list_add_foreign(list, owner, picture_admit_32);
    return true;
  }
  if (command == cmd_picadd && takes_added) {
    picture_list_add_announced(list, ctx->picture_flag, ctx->picture_record, picture_admit_32);
    return true;
  }
  return false;
}
