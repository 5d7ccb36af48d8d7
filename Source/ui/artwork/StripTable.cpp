/*
 * Holds the fixed table of strips and finds a row by a linear scan that compares the text of the
 * names, not their pointers. The returned pointer refers into the static table, so callers must
 * not free it.
 */
#include "ui/artwork/StripTable.h"

#include <cstring>

namespace tarvelui
{

const std::array<StripSpec, 10> kStrips{ {
    { "bouton-niveau.png", 128, 100, 70 },
    { "bouton-gain.png", 128, 60, 40 },
    { "bouton-largeur.png", 128, 60, 40 },
    { "bouton-frequence.png", 6, 80, 50 },
    { "ajustable.png", 128, 40, 26 },
    { "lampe.png", 4, 40, 0 },
    { "lampe-petite.png", 2, 20, 0 },
    { "levier-eq.png", 2, 70, 70 },
    { "levier-petit.png", 2, 30, 30 },
    { "j113.png", 6, 40, 0 },
} };

const StripSpec* stripSpec (const char* file)
{
    if (file == nullptr)
        return nullptr;

    for (const auto& row : kStrips)
        if (std::strcmp (row.file, file) == 0)
            return &row;

    return nullptr;
}

} // namespace tarvelui
