// The short description of the open film printed for /I and before playback.
#pragma once

namespace kinema {

void PrintHeaderReport();

}  // namespace kinema
