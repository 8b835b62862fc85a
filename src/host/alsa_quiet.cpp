#include "host/alsa_quiet.h"

#include <dlfcn.h>

namespace kinema::host {

namespace {

// snd_lib_error_handler_t: the place of the error, and a printf format.
using AlsaErrorHandler = void (*)(const char* file, int line, const char* function, int error, const char* format, ...);
using SetAlsaErrorHandler = int (*)(AlsaErrorHandler handler);

void SayNothing(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

void QuietAlsa() {
  static bool done = false;
  if (done) return;
  done = true;
  // Kept loaded for the life of the process: the handler lives in the copy
  // that SDL's driver opens again.
  void* library = dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL);
  if (library == nullptr) return;
  auto set = reinterpret_cast<SetAlsaErrorHandler>(dlsym(library, "snd_lib_error_set_handler"));
  if (set != nullptr) set(SayNothing);
}

}  // namespace kinema::host
