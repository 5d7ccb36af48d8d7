/*
 * Finds a factory program by number or title, and lists programs and parameters as plain text. All
 * of it is read from the processor at the time of the call. The search only returns an index and
 * leaves selecting the program to the caller.
 */
#include "Listings.h"

#include "ParameterValues.h"
#include "RenderError.h"
#include "TextMatching.h"

namespace tarvelrender
{

namespace
{
/** "00 · Neutral" → "Neutral"; a name without a number prefix is returned unchanged. */
juce::String withoutNumberPrefix (const juce::String& name)
{
    // Works on the folded text, so the result is meant for comparing, not for display.
    const auto folded = comparableText (name);
    const int digits = folded.initialSectionContainingOnly ("0123456789").length();
    if (digits == 0)
        return folded;
    const auto rest = folded.substring (digits).trimStart();
    // Digits count as a prefix only when a separator follows; a title such as "80s Drums" keeps
    // its number.
    if (rest.startsWithChar ('-') || rest.startsWithChar ('.') || rest.startsWithChar (':'))
        return rest.substring (1).trimStart();
    return folded;
}
} // namespace

int findProgram (juce::AudioProcessor& processor, const juce::String& text)
{
    const int count = processor.getNumPrograms();
    const auto trimmed = text.trim();
    // Text made of digits alone is taken as an index and never looked up as a title.
    if (trimmed.isNotEmpty() && trimmed.containsOnly ("0123456789"))
    {
        // More than three digits become count, which fails the range test below without converting
        // a number that might overflow.
        const int index = trimmed.length() <= 3 ? trimmed.getIntValue() : count;
        if (index >= count)
            fail (ExitCode::badOption, "--program " + trimmed + " does not exist: programs are 0 to " +
                                           juce::String (count - 1) + " (see --list-programs)");
        return index;
    }

    // a typed number prefix must agree with the program's own, so "05 · Neutral" finds nothing
    const auto typedTitle = withoutNumberPrefix (trimmed);
    const bool typedPrefix = typedTitle != comparableText (trimmed);
    for (int i = 0; i < count; ++i)
    {
        const auto name = processor.getProgramName (i);
        if (name.isEmpty() || !textsMatch (typedTitle, withoutNumberPrefix (name)))
            continue;
        // The numbers are compared as integers, so "5" agrees with "05". Without a typed prefix,
        // the first program with the title wins.
        if (!typedPrefix || trimmed.getIntValue() == name.getIntValue())
            return i;
    }
    fail (ExitCode::badOption, "no factory program is named \"" + trimmed + "\" (see --list-programs)");
}

juce::String programList (juce::AudioProcessor& processor)
{
    juce::String text;
    for (int i = 0; i < processor.getNumPrograms(); ++i)
        text << juce::String (i).paddedLeft (' ', 2) << "  " << processor.getProgramName (i) << "\n";
    return text;
}

juce::String parameterList (juce::AudioProcessor& processor)
{
    juce::String text;
    // Parameters that are not ranged are left out, as they offer no range to describe.
    for (auto* p : processor.getParameters())
        if (auto* param = dynamic_cast<juce::RangedAudioParameter*> (p))
        {
            // The ID column is 14 wide and the second line is indented to match. The default is
            // held as a normalised value, which getText turns into the parameter's own units.
            text << param->getParameterID().paddedRight (' ', 14) << param->getName (64) << "\n"
                 << "              " << describeValues (*param) << "; default "
                 << param->getText (param->getDefaultValue(), 64) << "\n";
        }
    return text;
}

} // namespace tarvelrender
