#include "dos/display/display_state.h"

namespace kinema {

DisplayState display;

}  // namespace kinema
