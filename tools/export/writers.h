// The three things an export writes, each whole under a temporary name and
// then put in place (or as a stream on standard output): the sound alone, a
// directory of pictures, a video. Each gives the summary line it tells.
#pragma once

#include <string>

#include "export/plan.h"
#include "run/progress.h"

namespace kinema::tools {

Result<std::string> WriteSoundAlone(Export& job);
Result<std::string> WritePictureDirectory(Export& job, Progress& progress);
Result<std::string> WriteVideo(Export& job, Progress& progress);

}  // namespace kinema::tools
