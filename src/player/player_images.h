// The player window's images (transport icons, seek-bar strips and thumb), drawn by the
// program and registered under their resource numbers.
#pragma once

namespace player {

// Registers the painters once; later calls do nothing.
void RegisterPlayerImages();

}  // namespace player
