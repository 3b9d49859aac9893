#include "CorrectionFilterTables.h"

namespace kalto
{
// Placeholder until the generated tables are in: no rate has a table yet.
const std::vector<double>* correctionTableW(int)
{
    return nullptr;
}

const std::vector<double>* correctionTableXYZ(int)
{
    return nullptr;
}
} // namespace kalto
