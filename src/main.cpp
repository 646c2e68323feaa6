/*
 * Entry point that passes the command line to kovrin::MAIN and returns its result.
 */
#include "app/mainproc.h"

int main(int argc, char** argv) {
  return kovrin::MAIN(argc, argv);
}
