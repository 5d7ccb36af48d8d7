// libFuzzer target: any bytes handed to setStateInformation must leave a usable instance with finite
// parameter values. Built by `make fuzz` with clang.
#include "processor/TarvelProcessor.h"

#include <cmath>
#include <cstdlib>

namespace
{
// Created once and never destroyed: libFuzzer leaves through exit(), where the framework's own static
// teardown must not race ours.
TarvelProcessor& instance()
{
    static auto* framework = new juce::ScopedJuceInitialiser_GUI();
    static auto* processor = new TarvelProcessor();
    (void) framework;
    return *processor;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& processor = instance();
    processor.setStateInformation (data, (int) size);
    for (auto* param : processor.getParameters())
        if (! std::isfinite (param->getValue()))
            std::abort();
    for (const char* id : tarvelpro::kParamIds)
        if (! std::isfinite (processor.apvts.getRawParameterValue (id)->load()))
            std::abort();
    return 0;
}
