#pragma once
// The program's random number generator, seeded once at start-up of the utilities.

// Seeds the generator from the clock and the system's entropy source.
void Randomize();
// A uniformly drawn integer from 0 to range - 1 (0 when range <= 0).
int Random(int range);
