/*
 * Adds an operable for each row of the shared name table whose element the given view has, in
 * table order.
 */
#include "ui/access/AccessControls.h"
#include "ui/access/PanelOperable.h"

namespace tarvelui
{

void addPanelControls (AccessGroup& group, PanelView& view)
{
    for (const auto& row : kPanelControlNames)
        if (view.findControl (row.elementId) != nullptr)
            group.add (std::make_unique<PanelOperable> (view, row.elementId, row.name, row.help));
}

} // namespace tarvelui
