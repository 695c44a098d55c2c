// The mtadist source: every frame column shows one picture column, stretched
// from a band of rows whose height two sine oscillators set per column; the
// columns scroll sideways and fold back at the picture's right edge.
#pragma once
#include <cstdint>

#include "core/source_host.h"
#include "sources/picture/picture_list.h"

constexpr int32_t MTADIST_LIST_MAX = 128;

struct mtadist_param_block {
  int32_t div1_add, div1_mul, div2_add, div2_mul;
  int32_t time1, time1_mul, time1_amp;
  int32_t time2, time2_amp, time2_fft_mul;
  int32_t hor_shift_speed, hor_fft_mul;
  int32_t pic;
};

extern mtadist_param_block mtadist_params;
extern picture_list mtadist_picture_list;

void mtadist_dispatch(uint8_t command, source_ctx* ctx);
void mtadist_render(source_ctx* ctx);
// The source column of v after the fold at the right edge of a picture pw wide.
int32_t mtadist_fold(int32_t v, int32_t pw);
