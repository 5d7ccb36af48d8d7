/*
 * Connects the host to the engine. Both processBlock variants end in runEngine, which snapshots
 * the parameters, resolves the gain link, hands the engine its targets and sends the audio through
 * the router in chunks. A 10 Hz timer does the work that involves the host: it refreshes the
 * feedback resistor, writes a pending output gain back to its parameter and reports latency
 * changes. That gain crosses threads through atomics, the value first and then a flag.
 * prepareToPlay must run before audio is processed.
 */
#include "TarvelProcessor.h"

#include "ParameterSnapshot.h"

#include "../ui/shell/TarvelEditor.h"

#include <bit>
#include <cmath>

#if defined(__SSE__) || defined(_M_X64) || defined(_M_IX86)
 #include <xmmintrin.h>
#endif

using namespace tarvelpro;

namespace
{
/** Flush-to-zero and denormals-are-zero for the lifetime of the guard, restored on every exit. */
class DenormalGuard
{
public:
#if defined(__SSE__) || defined(_M_X64) || defined(_M_IX86)
    // 0x8040 sets bit 15 (flush to zero) and bit 6 (denormals are zero) of the SSE control
    // register. The register belongs to the calling thread, which is the host's, so the old value
    // has to be put back.
    DenormalGuard() noexcept : saved (_mm_getcsr()) { _mm_setcsr (saved | 0x8040); }
    ~DenormalGuard() { _mm_setcsr (saved); }

private:
    unsigned int saved;
#else
    juce::ScopedNoDenormals noDenormals;
#endif
};

/** The write-back request: the gain as float bits in the low half, the restore it follows in the high half. */
std::uint64_t packWriteBack (double gainDb, std::uint32_t restore) noexcept
{
    // Packing both into one word means a reader can't pair a gain with the wrong restore number.
    // For 1.0 dB after restore 2 the word is 0x000000023f800000.
    return ((std::uint64_t) restore << 32) | std::bit_cast<std::uint32_t> ((float) gainDb);
}

bool containsNonFinite (const juce::AudioBuffer<float>& buffer, int numChannels) noexcept
{
    for (int ch = 0; ch < numChannels; ++ch)
    {
        const float* samples = buffer.getReadPointer (ch);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (samples[i]))
                return true;
    }
    return false;
}
} // namespace

TarvelProcessor::TarvelProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    , apvts (*this, nullptr, "Tarvel", createLayout())
{
    // These pointers let the audio thread read parameters without a lookup by name. They must be
    // filled before the first snapshot, which dereferences each of them.
    for (std::size_t i = 0; i < kNumParams; ++i)
        raw[i] = apvts.getRawParameterValue (kParamIds[i]);
    const auto& outputRange = parameter (Param::gainOut).getNormalisableRange();
    gainLink.setOutputRange (outputRange.start, outputRange.end);
    updateRf();
    startTimerHz (10);
    addStateProperties();
}

// Defined in this file so that the header needs only a forward declaration; the unique_ptr can
// delete it here, where the type is complete.
struct TarvelProcessor::EditorArtwork
{
    juce::SharedResourcePointer<tarvelui::ImageBank> bank;
};

TarvelProcessor::~TarvelProcessor()
{
    // The callback uses the engine and the parameters, so it has to stop before the members are
    // destroyed; the Timer base would go only after them.
    stopTimer();
}

void TarvelProcessor::addStateProperties()
{
    // Defaults for settings that are saved with the project but are not host parameters. The null
    // argument keeps them out of any undo history.
    auto& state = apvts.state;
    state.setProperty ("curveRange", 12, nullptr);
    state.setProperty ("curveVisible", false, nullptr);
    state.setProperty ("analyzer", true, nullptr);
    state.setProperty ("curveEdit", false, nullptr);
    state.setProperty ("phase", false, nullptr);
    state.setProperty ("channelL", 0, nullptr);
    state.setProperty ("channelR", 1, nullptr);
    state.setProperty ("stereoMode", 0, nullptr);
}

juce::RangedAudioParameter& TarvelProcessor::parameter (Param p) const
{
    // Relies on createLayout having registered every Param; the assertion reports a gap in debug
    // builds.
    auto* param = apvts.getParameter (paramId (p));
    jassert (param != nullptr);
    return *param;
}

void TarvelProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    const int outputs = getTotalNumOutputChannels();
    // The mode is chosen before the engine is prepared, and the latency is read only at the end,
    // once both are settled.
    engine.startInMode (raw[(size_t) Param::economy]->load() > 0.5f); // report the right latency at once
    engine.prepare (sampleRate, outputs < 2 ? 1 : 2);
    applyRouting(); // before preparing, so the router starts on it without a fade
    router.prepare (sampleRate, juce::jlimit (1, ChannelRouter::kMaxChannels, outputs), juce::jmax (1, samplesPerBlock));
    currentSampleRate.store (sampleRate);
    setLatencySamples (engine.latencySamples());
}

bool TarvelProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto& out = layouts.getMainOutputChannelSet();
    const int n = out.size();
    // Input and output must have the same channel set, because processing is done in place on one
    // buffer.
    return ! out.isDisabled() && n >= 1 && n <= ChannelRouter::kMaxChannels && layouts.getMainInputChannelSet() == out;
}

void TarvelProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    runEngine (buffer, false);
}

void TarvelProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    runEngine (buffer, true);
}

void TarvelProcessor::runEngine (juce::AudioBuffer<float>& buffer, bool bypassedNow) noexcept
{
    const DenormalGuard denormalGuard;

    const int numSamples = buffer.getNumSamples();
    // Output channels without an input can arrive holding leftover data, so they are silenced
    // first.
    for (int ch = getTotalNumInputChannels(); ch < getTotalNumOutputChannels(); ++ch)
        buffer.clear (ch, 0, numSamples);

    bypassed.store (bypassedNow, std::memory_order_relaxed);

    gainLink.beginBlock();
    const auto params = parameterSnapshot();
    const auto link = gainLink.update (params[Param::gainIn], params[Param::gainOut], params.isOn (Param::gainLink));
    effectiveGainOut.store (link.effectiveGainOut, std::memory_order_relaxed);
    publishedLinkSum.store (gainLink.linkSum(), std::memory_order_relaxed);
    if (link.pushPending)
    {
        // The value is stored before the flag, and the release store pairs with the acquire
        // exchange in writeBackGainOut: a timer that sees the flag also sees this value or a newer
        // one.
        pushValue.store (packWriteBack (link.pushValue, link.restore), std::memory_order_relaxed);
        pushRequest.store (true, std::memory_order_release);
    }
    pushPendingFlag.store (link.pushPending, std::memory_order_relaxed);

    engine.setTargets (makeTargets (params, link.effectiveGainOut, rf.load (std::memory_order_relaxed), bypassedNow));

    const int numChannels = juce::jmin (buffer.getNumChannels(), ChannelRouter::kMaxChannels);
    float* chunk[ChannelRouter::kMaxChannels] {};
    // The host's block may be longer than the router accepts. With a chunk size of 512, a block of
    // 1000 samples goes through as 512 and then 488.
    for (int start = 0; start < numSamples; start += router.chunkSize())
    {
        const int length = juce::jmin (router.chunkSize(), numSamples - start);
        for (int ch = 0; ch < numChannels; ++ch)
            chunk[ch] = buffer.getWritePointer (ch, start);
        router.process (engine, chunk, numChannels, length);
    }

    // One NaN or infinity mutes the whole block and resets the engine. This comes before the
    // analysis feed, so the analyser gets silence instead of the bad samples.
    if (containsNonFinite (buffer, numChannels))
    {
        buffer.clear();
        engine.reset();
    }

    if (analysisWanted.load (std::memory_order_relaxed))
        feedAnalysis (buffer);
}

void TarvelProcessor::feedAnalysis (const juce::AudioBuffer<float>& buffer) noexcept
{
    // unlike the router, a right-only routing on a one-channel bus still names a channel to show
    const int routing = router.currentRouting();
    // Each side takes four bits holding a channel number counted from 1, with 0 for none: 0x21
    // means left from channel 0 and right from channel 1.
    const int leftField = routing & 0xF;
    const int rightField = (routing >> 4) & 0xF;
    const int channels = juce::jmin (buffer.getNumChannels(), ChannelRouter::kMaxChannels);
    const bool hasLeft = leftField != 0 && leftField <= channels;
    const bool hasRight = rightField != 0 && rightField <= channels;
    const float* left = hasLeft ? buffer.getReadPointer (leftField - 1) : nullptr;
    const float* right = hasRight ? buffer.getReadPointer (rightField - 1) : nullptr;

    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const float a = hasLeft ? left[i] : 0.0f;
        const float b = hasRight ? right[i] : 0.0f;
        // With both sides routed, the pair pushed is half the sum and half the difference: 1.0 and
        // 0.5 give 0.75 and 0.25. A single side goes in at full level with 0 beside it.
        if (hasLeft && hasRight)
            analysis.push ((a + b) * 0.5f, (a - b) * 0.5f);
        else
            analysis.push (hasLeft ? a : b, 0.0f);
    }
}

void TarvelProcessor::timerCallback()
{
    housekeeping();
}

void TarvelProcessor::housekeeping()
{
    // A positive value from the engine takes precedence; until there is one, the processor
    // calibrates its own.
    const double engineRf = engine.publishedRf();
    if (engineRf > 0.0)
        rf.store (engineRf, std::memory_order_relaxed);
    else
        updateRf();

    writeBackGainOut();

    if (engine.latencySamples() != getLatencySamples())
        setLatencySamples (engine.latencySamples());
}

void TarvelProcessor::writeBackGainOut()
{
    // a restore in progress on another thread goes first; the request waits for the next tick
    const std::unique_lock lock (recallLock, std::try_to_lock);
    // The order of the tests matters: the flag is cleared only once the lock is held, so a tick
    // that loses to a restore does not swallow the request.
    if (! lock.owns_lock() || ! pushRequest.exchange (false, std::memory_order_acquire))
        return;

    const std::uint64_t request = pushValue.load (std::memory_order_relaxed);
    if ((std::uint32_t) (request >> 32) != gainLink.restoresRequested())
        return; // computed from the link state of a project that has been replaced since
    auto& gainOut = parameter (Param::gainOut);
    // The cast to 32 bits keeps the low half, the gain in dB, which is converted because the host
    // call expects 0..1.
    gainOut.setValueNotifyingHost (gainOut.convertTo0to1 (std::bit_cast<float> ((std::uint32_t) request)));
}

juce::AudioProcessorEditor* TarvelProcessor::createEditor()
{
    if (editorArtwork == nullptr)
        editorArtwork = std::make_unique<EditorArtwork>();
    return new TarvelEditor (*this);
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TarvelProcessor();
}
