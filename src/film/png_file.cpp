#include "film/png_file.h"

#include <cerrno>

#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace kinema::film {

namespace {
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// libpng's errors are kept, not printed: the first one ends the write (its
// handler leaves through png_jmpbuf), with the system's reason when a write
// of the file failed.
struct PngProblem {
  std::string message;
  int systemError = 0;
};

void OnPngError(png_structp png, png_const_charp message) {
  auto* problem = static_cast<PngProblem*>(png_get_error_ptr(png));
  if (problem != nullptr && problem->message.empty()) {
    problem->message = message != nullptr ? message : "error";
    problem->systemError = errno;
  }
  png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}
}  // namespace

Status WritePng(const std::string& path, const RgbImage& image) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
  if (!file) return Error::Output(path + ": " + std::strerror(errno), path);
  return WritePngTo(file.release(), path, image);
}

Status WritePngToDescriptor(int fd, const std::string& name, const RgbImage& image) {
  // A copy of the descriptor, so that closing the stream leaves `fd` open.
  const int copy = dup(fd);
  std::FILE* file = copy >= 0 ? fdopen(copy, "wb") : nullptr;
  if (file == nullptr) {
    const int cause = errno;
    if (copy >= 0) close(copy);
    return Error::Output(name + ": " + std::strerror(cause), name);
  }
  return WritePngTo(file, name, image);
}

namespace {

// Encodes `image` into `file` through libpng, whose errors return here by
// longjmp: the function holds nothing that changes after its setjmp, so no
// value can be lost to it. False when libpng gave up; `problem` says why.
bool EncodePng(png_structp png, png_infop info, std::FILE* file, const RgbImage& image) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, file);
  png_set_compression_level(png, 1);
  // One filter for every row: libpng's choice among all five tries each on
  // every row, which costs more than it saves; Paeth alone makes files as small.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_PAETH);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < image.height; ++y) {
    png_write_row(png, image.rgb.data() + static_cast<size_t>(y) * static_cast<size_t>(image.width) * 3);
  }
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

Status WritePngTo(std::FILE* opened, const std::string& path, const RgbImage& image) {
  std::unique_ptr<std::FILE, FileCloser> file(opened);
  PngProblem problem;
  errno = 0;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &problem, OnPngError, OnPngWarning);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return Error::Resource("out of memory", path);
  }
  const bool encoded = EncodePng(png, info, file.get(), image);
  png_destroy_write_struct(&png, &info);
  if (!encoded) {
    return Error::Output(path + ": " + (problem.systemError != 0 ? std::strerror(problem.systemError)
                                                                  : "cannot write PNG (" + problem.message + ")"),
                         path);
  }
  // The last buffered bytes reach the file only now: a full disk shows here.
  if (std::fclose(file.release()) != 0) return Error::Output(path + ": " + std::strerror(errno), path);
  return {};
}

bool ReadPng(const std::string& path, RgbImage& image) {
  png_image reader;
  std::memset(&reader, 0, sizeof reader);
  reader.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&reader, path.c_str())) return false;
  reader.format = PNG_FORMAT_RGB;
  image.width = static_cast<int>(reader.width);
  image.height = static_cast<int>(reader.height);
  image.rgb.assign(PNG_IMAGE_SIZE(reader), 0);
  if (!png_image_finish_read(&reader, nullptr, image.rgb.data(), 0, nullptr)) {
    png_image_free(&reader);
    return false;
  }
  return true;
}

}  // namespace kinema::film
