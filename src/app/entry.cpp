/*
 * Prints the program name and returns 0 if any argument was given, 255 otherwise; the arguments'
 * text is not read.
 */
#include "app/entry.h"

#include "platform/platform.h"

namespace kinema {

int RunKinema(int argc, const char* const*) {
  ConsolePrintf("KINEMA\n");
  return argc > 1 ? 0 : 255;
}

}  // namespace kinema
