/*
 * Picks a grade's idss and vp by type; an out-of-range type such as 5 reads entry 2.
 */
#include "JfetDevices.h"

#include <algorithm>

namespace tarvel
{

JfetModel jfetModel (JfetType type, const CircuitDescription& d)
{
    const auto index = std::clamp (static_cast<int> (type), 0, 2);
    const auto& grade = d.jfetGrades[static_cast<std::size_t> (index)];
    return { grade.idss, grade.vp };
}

} // namespace tarvel
