// Writes the sample models (cube, sphere, torus, textured plane) in both model
// formats into <output folder>/models/.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "model_writer.h"

// Builds four shapes and writes each one twice, as .3d and as .3ds, where only the .3ds writer
// receives the options stored beside the shape.
int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: gen_models <output folder>\n");
    return 2;
  }
  std::string folder = std::string(argv[1]) + "/models";
  // The output folder comes first because mkdir does not create missing parents; EEXIST lets a
  // repeated run continue.
  if (mkdir(argv[1], 0755) != 0 && errno != EEXIST) return 1;
  if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) return 1;
  using namespace model_writer;
  struct item {
    const char* name;
    mesh shape;
    options_3ds options;
  };
  std::vector<item> items = {
      {"cube", cube(100.0f), {true, false, true, false}},
      {"sphere", sphere(100.0f, 24, 12), {}},
      {"torus", torus(100.0f, 35.0f, 32, 12), {true, false, false, true}},
      {"plane", plane(100.0f, 8), {true, true, false, false}},
  };
  bool ok = true;
  for (const item& it : items) {
    const std::string base = folder + "/" + it.name;
    // Writing before testing ok means each file is tried, while one failure still makes the exit
    // code 1.
    ok = model_writer::write_file(base + ".3d", write_3d({it.shape}), "gen_models") && ok;
    ok = model_writer::write_file(base + ".3ds", write_3ds({it.shape}, it.options), "gen_models") && ok;
  }
  return ok ? 0 : 1;
}
