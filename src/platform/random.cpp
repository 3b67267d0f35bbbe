/*
 * Takes std::rand() modulo n: RandomBelow(6) gives 0 to 5.
 */
#include "platform/random.h"

#include <cstdlib>

namespace platform {
int RandomBelow(int n) { return n == 0 ? 1 : std::rand() % n; }
}  // namespace platform
