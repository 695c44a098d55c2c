// Build-time program: writes the star and figure scenes' models into the
// output folder given as the first argument: marlbeck/star.3ds and, in
// demos/tinmesh/, head.3ds, head2.3ds, human_angle.3ds .. human_angle4.3ds and
// titles.3ds.
#include <cstdio>

#include "scene3d_shapes.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: gen_scene3d_models <output folder>\n");
    return 1;
  }
  return scene3d_shapes::write_scene3d_models(argv[1]) ? 0 : 1;
}
