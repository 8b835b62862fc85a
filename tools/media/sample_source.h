// Sound handed to a writer a part at a time, so that no sink holds it whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "base/error.h"

namespace kinema::tools {

// Gives the next `count` 16-bit values (fewer at the end, none after it) in
// `samples`, or the error that stopped it.
using SampleSource = std::function<Status(size_t count, std::vector<int16_t>& samples)>;

}  // namespace kinema::tools
