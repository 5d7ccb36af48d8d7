#pragma once

#include "CommandLine.h"

namespace tarvelrender
{

/** Carries out the command line: listings, state, settings, response files, the render and its summary.
    Returns the exit code; failures are thrown as RenderError. */
int runRenderer (const RenderOptions& options);

} // namespace tarvelrender
