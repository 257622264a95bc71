#pragma once
// Wu's colour quantizer (Graphics Gems II, 1991) on the VGA's 6-bit cube:
// the cube cut into boxes, each cut where it leaves the least variance,
// the box of the most variance cut next.  Each colour falls in the cell of
// its nearest 6-bit values, and the variance is taken in OKLab, from the
// cells' cumulative moments, so a cut costs a few lookups a position.
#include <cstdint>
#include <vector>

#include "tables/colour_search.h"

// The mean colours, in OKLab, of up to `wanted` boxes (fewer where the
// cells run out) over the colours 0xRRGGBB with their weights and OKLab
// values.
std::vector<Oklab> wuColours(const std::vector<uint32_t>& colours, const std::vector<double>& weights,
                             const std::vector<Oklab>& labs, int wanted);
