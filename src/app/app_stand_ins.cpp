// Stand-ins until the program driver is written.
#include "app/header_report.h"
#include "app/options.h"
#include "app/settings.h"

namespace kinema {

PlayerOptions playerOptions;
KeyMap keyMap;

uint16_t ParseNumber(const char*) { return 0; }
uint16_t ReadSettings(const char*, KeyMap&) { return 255; }
void PrintHeaderReport() {}

}  // namespace kinema
