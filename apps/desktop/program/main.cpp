// The process entry of the desktop program.
#include "app/program.h"

int main(int argc, char** argv) { drive::app::run(argc, argv); }
