#pragma once

#include <vector>

namespace kalto
{
// The 64-tap capsule-correction tables of a supported sample rate, or nullptr for a rate without
// tables.
const std::vector<double>* correctionTableW(int supportedRate);
const std::vector<double>* correctionTableXYZ(int supportedRate);
} // namespace kalto
