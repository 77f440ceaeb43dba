#pragma once

// Kept out of line (noinline) so that both units emit their own copy for the linker to merge.
__attribute__ ((noinline)) inline double sharedByBoth (double x)
{
    double sum = 0.0;
    for (int i = 0; i < 16; ++i)
        sum += x * i;
    return sum;
}
