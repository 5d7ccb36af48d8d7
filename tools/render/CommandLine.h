#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace tarvelrender
{

/** Stereo handling of the routed pair, as the "stereoMode" state property stores it. */
enum class StereoMode : int
{
    stereo = 0,
    mid = 1,
    side = 2
};

/** Host channel choice for the unit's two inputs: 0-based indices, -1 for an unrouted side. */
struct ChannelChoice
{
    int left = 0;
    int right = 1;
};

/** Everything the command line asks for, validated for form but not against the input file. */
struct RenderOptions
{
    juce::File input, output; // both empty when no audio is rendered
    std::optional<juce::String> program;
    juce::StringArray settings; // "ID=VALUE", in command-line order
    std::optional<juce::File> stateIn, stateOut;
    bool economy = false;
    std::optional<ChannelChoice> channels;
    std::optional<StereoMode> mode;
    bool compensate = true;
    bool floatOutput = false;
    int blockSize = 512;
    bool quiet = false;
    bool forceProgress = false;
    juce::Array<juce::File> responses; // .png or .csv
    bool listPrograms = false, listParameters = false, help = false;

    bool rendersAudio() const { return input != juce::File(); }
};

/** Parses argv[1..]; throws RenderError (badOption) with a one-line reason. */
RenderOptions parseCommandLine (const juce::StringArray& args);

/** The --help text, exit codes included. */
juce::String usageText();

} // namespace tarvelrender
