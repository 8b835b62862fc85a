// ALSA's own complaints kept off standard error: without a sound card, SDL's
// ALSA driver makes libasound print its "ALSA lib ..." lines before the host
// says in one line that it plays without sound. libasound is reached with
// dlopen, as SDL reaches it, so that a build runs where it is missing.
#pragma once

namespace kinema::host {

// Sets libasound's error handler to one that prints nothing, when libasound
// is there; safe to call more than once. Call before SDL starts its sound.
void QuietAlsa();

}  // namespace kinema::host
