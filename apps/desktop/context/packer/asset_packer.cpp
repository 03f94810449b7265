// asset_packer DIST OUT NAME: packs the build folder DIST into the embedded
// asset table NAME, written into OUT (see pack.h). Exit status 0 on
// success; 1 with one line on standard error otherwise, which fails the
// build.
#include <cstdio>
#include <string>

#include "pack.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: asset_packer DIST OUT NAME\n");
    return 1;
  }
  auto pack = drive::context::pack::pack_folder(argv[1]);
  if (!pack) {
    std::fprintf(stderr, "asset_packer: %s\n", pack.error().text().c_str());
    return 1;
  }
  if (auto written = drive::context::pack::write_pack(*pack, argv[3], argv[2]); !written) {
    std::fprintf(stderr, "asset_packer: %s\n", written.error().text().c_str());
    return 1;
  }
  return 0;
}
