// kinema-pages: the files made from the host settings' table at build time.
//   kinema-pages manual IN OUT   the manual page IN with its host settings
//                                (the line `.\" host settings`) written out
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "host/host_settings_table.h"

int main(int argc, char** argv) {
  if (argc != 4 || std::string(argv[1]) != "manual") {
    std::fprintf(stderr, "usage: kinema-pages manual IN OUT\n");
    return 2;
  }
  std::ifstream in(argv[2]);
  if (!in) {
    std::fprintf(stderr, "kinema-pages: %s: cannot read\n", argv[2]);
    return 1;
  }
  std::ostringstream page;
  bool marked = false;
  for (std::string line; std::getline(in, line);) {
    if (line == ".\\\" host settings") {
      page << kinema::host::HostSettingsManual();
      marked = true;
    } else {
      page << line << "\n";
    }
  }
  if (!marked) {
    std::fprintf(stderr, "kinema-pages: %s: no line for the host settings\n", argv[2]);
    return 1;
  }
  std::ofstream out(argv[3], std::ios::binary | std::ios::trunc);
  out << page.str();
  out.close();
  if (!out) {
    std::fprintf(stderr, "kinema-pages: %s: cannot write\n", argv[3]);
    return 1;
  }
  return 0;
}
