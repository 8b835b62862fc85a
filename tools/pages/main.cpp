// build/kinema-tool-pages: writes, at build time, the files made from the
// commands' tables of options: `completion OUT` the bash completion script,
// `manual PAGE OUT` the manual page PAGE with its option lists filled in.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "pages/pages.h"

namespace {

int Fail(const std::string& message) {
  std::fprintf(stderr, "kinema-tool-pages: %s\n", message.c_str());
  return 1;
}

int Write(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  return out ? 0 : Fail(path + ": cannot write it");
}

}  // namespace

int main(int argc, char** argv) {
  using namespace kinema::tools;
  const std::string what = argc > 1 ? argv[1] : "";
  if (what == "completion" && argc == 3) return Write(argv[2], CompletionScript());
  if (what == "manual" && argc == 4) {
    std::ifstream in(argv[2], std::ios::binary);
    std::stringstream page;
    page << in.rdbuf();
    if (!in) return Fail(std::string(argv[2]) + ": cannot read it");
    kinema::Result<std::string> filled = ManualWithOptions(page.str());
    if (!filled) return Fail(filled.error().message());
    return Write(argv[3], *filled);
  }
  return Fail("give completion OUT, or manual PAGE OUT");
}
