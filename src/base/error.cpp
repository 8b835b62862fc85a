/*
 * Joins the action, the path and strerror's text into one sentence, and keeps the path separately
 * for callers.
 */
#include "base/error.h"

#include <cstring>

namespace kinema {

Error Error::FromErrno(ErrorKind kind, const std::string& what, const std::string& path, int number) {
  return Error(kind, what + " " + path + ": " + std::strerror(number), path);
}

}  // namespace kinema
