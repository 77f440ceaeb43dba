/*
 * AVX2-side unit calling the same inline function the baseline unit calls.
 */
#include "Shared.h"

double avx2Use (double x) { return sharedByBoth (x); }
