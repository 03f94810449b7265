// The process entry of the full program, ulo-drive-app, which the front
// (front_main.cpp) becomes when no instance runs.
#include "desktop/app/program.h"

int main(int argc, char** argv) { drive::app::run(argc, argv); }
