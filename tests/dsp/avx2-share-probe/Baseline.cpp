// The planted case for Avx2UnitSharesNoFunction: a baseline unit and an AVX2 unit that both use one
// inline function, so each object defines it weak and the check must name it.
#include "Shared.h"

double baselineUse (double x) { return sharedByBoth (x); }
