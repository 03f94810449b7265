// The desktop program with the tests' own update key, made at configure
// time (program/CMakeLists.txt), so that tests can sign packages it
// accepts. Built for tests only.
#include "desktop/app/program.h"

int main(int argc, char** argv) { drive::app::run(argc, argv, DRIVE_TEST_UPDATE_KEY); }
