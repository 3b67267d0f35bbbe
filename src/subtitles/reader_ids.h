// The reader view's command identifiers live with every other command number.
#pragma once

#include "app/command_ids.h"
