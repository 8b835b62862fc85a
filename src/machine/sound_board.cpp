#include "machine/sound_board.h"

namespace kinema::machine {

SoundBoard::SoundBoard(Machine& machine) : machine_(machine) {}

}  // namespace kinema::machine
