// Control, command and pane numbers of the player windows (kept with every other command
// number in core/command_ids.h).
#pragma once

#include "core/command_ids.h"
