/*
 * Splits a path at its extension's dot and builds temporary names around it. ExtensionOf and the
 * temporary names share one rule for where that dot is, so they agree on what an extension is.
 */
#include "files/paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>

#include "files/temporary_files.h"

namespace kinema::tools {

namespace {

// Where the extension's dot stands, or npos.
size_t ExtensionDot(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  // In "a.b/film" the last dot (1) is before the slash (3), so there is no extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot + 1 == path.size()) {
    return std::string::npos;
  }
  return dot;
}

}  // namespace

std::string ExtensionOf(const std::string& path) {
  const size_t dot = ExtensionDot(path);
  if (dot == std::string::npos) return "";
  std::string extension = path.substr(dot + 1);
  // The cast matters: tolower is undefined for negative values, which bytes beyond ASCII can be.
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension;
}

bool Exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

Result<TemporaryFile> OpenTemporaryBeside(const std::string& path, const std::string& suffixWhenNone) {
  const size_t dot = ExtensionDot(path);
  const std::string stem = dot == std::string::npos ? path : path.substr(0, dot);
  const std::string suffix = dot == std::string::npos ? suffixWhenNone : path.substr(dot);
  // "Clip.MP4" gives the stem "Clip.part" and the suffix ".MP4".
  return OpenTemporaryFile(stem + ".part", suffix, path);
}

Result<std::string> TemporaryBeside(const std::string& path, const std::string& suffixWhenNone) {
  const TemporaryFile file = KINEMA_TRY(OpenTemporaryBeside(path, suffixWhenNone));
  // Closes only the caller's descriptor; a nameless file lives on through the registry's own.
  close(file.fd);
  return file.path;
}

}  // namespace kinema::tools
