// Ctrl-C and SIGTERM while a tool writes: the loops stop at the next frame
// and clean up, so that an interrupted run leaves nothing half-written.
#pragma once

namespace kinema::tools {

void CatchInterrupts();
bool Interrupted();

}  // namespace kinema::tools
