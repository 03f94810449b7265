# Project-wide warning set; third-party C sources (BLAKE3) are built without it.
add_library(drive_warnings INTERFACE)
target_compile_options(drive_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast -Wcast-align
  -Woverloaded-virtual -Wconversion -Wsign-conversion -Wnull-dereference -Wdouble-promotion
  -Wformat=2 -Wimplicit-fallthrough
  $<$<BOOL:${DRIVE_WERROR}>:-Werror>)
