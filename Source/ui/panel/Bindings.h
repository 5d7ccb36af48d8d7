#pragma once

#include <array>

namespace tarvelui
{

/** One operable element of the panel and the host parameter it drives. */
struct Binding
{
    const char* id;
    const char* parameterId; // null for the action buttons
};

/** Every element id the panel operates, front face first. */
extern const std::array<Binding, 25> kBindings;

/** The row of that element id (exact, case-sensitive), or null. */
const Binding* bindingFor (const char* id);

} // namespace tarvelui
