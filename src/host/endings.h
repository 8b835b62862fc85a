// The ways a run of the player ends from outside the program: a signal, the
// display lost, a host output that cannot be written. Each leads the program
// out through its own quit path (the front end drops the window and the sound
// device and the keyboard holds ESC), so the WAV, the trace and the captures
// are whole at the end.
#pragma once

namespace kinema::host {

// The exit code after a host output could not be written (a full disk).
constexpr int kOutputFailedExitCode = 4;

// From now on INT, TERM, HUP and QUIT are noted instead of ending the process
// (SDL is told to leave them alone). A second such signal ends it at once.
void CatchEndingSignals();
// The first ending signal that came, or 0.
int PendingSignal();

}  // namespace kinema::host
