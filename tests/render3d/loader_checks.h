// Shared check of both model loaders: damaged bytes are refused with 0 and
// the scene keeps the objects it had.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "render3d/scene3d.h"

using model_loader_fn = int (*)(const uint8_t*, size_t, scene3d*);

inline void expect_refused(model_loader_fn loader, const std::vector<uint8_t>& bytes) {
  scene3d scene{};
  object3d keep[1] = {};
  scene.object_count = 1;
  scene.objects = keep;
  EXPECT_EQ(loader(bytes.data(), bytes.size(), &scene), 0);
  EXPECT_EQ(scene.object_count, 1);
  EXPECT_EQ(scene.objects, keep);
}
