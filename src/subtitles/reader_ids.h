// The reader view's command identifiers live with every other command number.
#pragma once

#include "core/command_ids.h"
