// The program's random numbers: the C runtime's generator, which the program never seeds,
// so a run's sequence is the same every time.
#pragma once

namespace platform {
// rand() % n; 1 when n is 0 (callers rely on a non-zero answer there).
int RandomBelow(int n);
}  // namespace platform
