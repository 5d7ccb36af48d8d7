/*
 * Compares the renderer's output files with the same processing done directly in this test.
 * processInProcess plays the host: it sets up a processor, runs it over the input and returns the
 * samples the renderer should have written. Each case gives its settings twice, as command-line
 * arguments and as calls on the processor, and both have to mean the same. Further tests check
 * that the input container makes no difference and that latency compensation shifts the audio by
 * the reported amount.
 */
#include "RenderTestSupport.h"

#include "processor/TarvelProcessor.h"

#include <cmath>
#include <functional>

namespace
{
using namespace tarveltest;

void setParameter (TarvelProcessor& p, const char* id, float value)
{
    auto* param = p.apvts.getParameter (id);
    // Leaves this helper only; the calling test goes on, though it is marked as failed.
    ASSERT_NE (param, nullptr) << id;
    // setValueNotifyingHost expects the normalised 0 to 1 range, while the callers pass real
    // values such as 4 dB.
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

/** The host loop written out independently of the renderer: equal buses, settings, the message-thread
    work once before preparing, 50 ms of silence after it and then the message-thread work again, then
    blocks of `block` samples over the input followed by silence, `total` samples in all, with the
    message-thread work every 100 ms of audio between blocks. */
juce::AudioBuffer<float> processInProcess (const juce::AudioBuffer<float>& input, double rate, int block,
                                           int total, const std::function<void (TarvelProcessor&)>& configure)
{
    const int channels = input.getNumChannels();
    TarvelProcessor p;
    const auto set =
        channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::canonicalChannelSet (channels);
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    EXPECT_TRUE (p.setBusesLayout (layout));
    // prepareToPlay does not store the rate and block size in the JUCE base class, so a host sets
    // them first.
    p.setRateAndBufferSizeDetails (rate, block);
    // Settings go in before preparing, so prepareToPlay already sees them.
    configure (p);
    p.housekeeping();
    p.prepareToPlay (rate, block);

    juce::MidiBuffer midi;
    juce::AudioBuffer<float> silence (channels, block);
    // At 44.1 kHz this is 2205 samples: with blocks of 256, eight full ones and a last one of 157.
    const int preRoll = (int) std::lround (0.05 * rate);
    for (int done = 0; done < preRoll; done += block)
    {
        // The previous pass left its output in the buffer, so it has to be cleared again.
        silence.clear();
        // Refers to the memory of the silence buffer with a shorter length; nothing is copied.
        juce::AudioBuffer<float> view (silence.getArrayOfWritePointers(), channels,
                                       juce::jmin (block, preRoll - done));
        p.processBlock (view, midi);
    }
    p.housekeeping();

    // Holds the input followed by silence and is processed in place, so it ends up as the output.
    juce::AudioBuffer<float> out (channels, total);
    out.clear();
    for (int ch = 0; ch < channels; ++ch)
        out.copyFrom (ch, 0, input, ch, 0, juce::jmin (total, input.getNumSamples()));

    // At 44.1 kHz the period is 4410 samples. With blocks of 256 the count reaches 4608 after 18
    // blocks, housekeeping runs and the count restarts at zero, dropping the 198 samples of
    // excess.
    const int period = (int) std::lround (0.1 * rate);
    int since = 0;
    for (int start = 0; start < total; start += block)
    {
        // The last block may be shorter: 57330 samples in blocks of 256 end with one of 242.
        const int n = juce::jmin (block, total - start);
        juce::AudioBuffer<float> view (out.getArrayOfWritePointers(), channels, start, n);
        p.processBlock (view, midi);
        since += n;
        if (since >= period)
        {
            p.housekeeping();
            since = 0;
        }
    }
    p.releaseResources();
    return out;
}

// One render, described both for the command line and for the in-process run.
struct MatchCase
{
    const char* name;
    int channels;
    int block;
    // True when the renderer is to remove the latency from the start of the file.
    bool compensate;
    bool floatOutput;
    juce::StringArray args; // besides IN OUT, --block and the output/compensation flags
    std::function<void (TarvelProcessor&)> configure;
};

// Reads the whole number after "latency:" in the renderer's output. A missing label gives 0 and
// not an error.
int latencyOf (const juce::String& summary)
{
    return summary.fromFirstOccurrenceOf ("latency:", false, false).trim().getIntValue();
}

class RenderMatchesProcessor : public ScratchFolder
{
};

TEST_F (RenderMatchesProcessor, OutputEqualsTheInProcessProcessor)
{
    constexpr double rate = 44100.0;
    const int inputSamples = 44100;
    // 13230 samples at this rate.
    const int tail = (int) std::lround (0.3 * rate);

    // The first two cases use the same program and settings written differently, once with the
    // latency kept and once removed.
    const MatchCase cases[] = {
        { "stereo, program and settings, latency kept",
          2,
          256,
          false,
          true,
          { "--program", juce::String (juce::CharPointer_UTF8 ("08 \xc2\xb7 Kick, Attack")), "--set",
            "gainIn=+4 dB", "--set", "xfOn=off" },
          [] (TarvelProcessor& p)
          {
              // The program comes first, so that the single settings below win over what it
              // contains.
              p.setCurrentProgram (8);
              setParameter (p, "gainIn", 4.0f);
              setParameter (p, "xfOn", 0.0f);
          } },
        { "stereo, program and settings, latency removed",
          2,
          256,
          true,
          true,
          { "--program", "kick, attack", "--set", "gainIn=4", "--set", "xfOn=false" },
          [] (TarvelProcessor& p)
          {
              p.setCurrentProgram (8);
              setParameter (p, "gainIn", 4.0f);
              setParameter (p, "xfOn", 0.0f);
          } },
        { "mono, economy, iron",
          1,
          512,
          true,
          true,
          { "--economy", "--set", "ferOn=on" },
          [] (TarvelProcessor& p)
          {
              setParameter (p, "economy", 1.0f);
              setParameter (p, "ferOn", 1.0f);
          } },
        { "eight channels, pair 7-8 in mid mode, odd block",
          8,
          100,
          true,
          true,
          { "--channels", "7,8", "--mode", "mid", "--set", "highLevel=8.5" },
          [] (TarvelProcessor& p)
          {
              setParameter (p, "highLevel", 8.5f);
              // The mode is a property of the state tree and not a parameter; 1 corresponds to
              // "--mode mid".
              p.apvts.state.setProperty ("stereoMode", 1, nullptr);
              // setChannels counts from 0 and the command line from 1, so "7,8" becomes 6 and 7.
              p.setChannels (6, 7);
          } },
        { "stereo, 24-bit output",
          2,
          512,
          true,
          false,
          { "--program", "20" },
          [] (TarvelProcessor& p) { p.setCurrentProgram (20); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto input = testSignal (c.channels, inputSamples, rate);
        const auto in = path ("in.wav"), out = path ("out.wav");
        writeAudio (in, input, rate);

        juce::StringArray args{ in.getFullPathName(), out.getFullPathName(), "--block",
                                juce::String (c.block) };
        if (c.floatOutput)
            args.add ("--float");
        if (!c.compensate)
            args.add ("--no-compensate");
        args.addArray (c.args);
        const auto run = runRenderer (args);
        ASSERT_EQ (run.exitCode, 0) << run.out;
        const int latency = latencyOf (run.out);

        // With compensation the file starts `latency` samples into the processed audio. The
        // in-process run is longer by the same amount, so that the last file sample still has a
        // counterpart.
        const int skip = c.compensate ? latency : 0;
        const auto expected =
            processInProcess (input, rate, c.block, inputSamples + tail + skip, c.configure);
        double fileRate = 0.0;
        const auto rendered = readAudio (out, &fileRate);
        EXPECT_EQ (fileRate, rate);
        // Stops the test here, because the loops below index both buffers by these sizes.
        ASSERT_EQ (rendered.getNumChannels(), c.channels);
        ASSERT_EQ (rendered.getNumSamples(), inputSamples + tail) << "input plus the 0.3 s tail";

        // 24-bit files hold the value to within one step of 2^-23
        const float tolerance = c.floatOutput ? 0.0f : 1.5f / 8388608.0f;
        // Comparison ends after five mismatches per case, counted over all channels, to keep the
        // log readable.
        int mismatches = 0;
        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < rendered.getNumSamples() && mismatches < 5; ++i)
            {
                // The file is expected to be limited to plus or minus 1, in float output as well,
                // so the reference is clamped first.
                const float want = juce::jlimit (-1.0f, 1.0f, expected.getSample (ch, i + skip));
                const float got = rendered.getSample (ch, i);
                if (std::abs (got - want) > tolerance)
                {
                    ++mismatches;
                    ADD_FAILURE() << "channel " << ch << " sample " << i << ": rendered " << got
                                  << ", in-process " << want << " (latency " << latency << ")";
                }
            }
        // Two silent results would match each other, so the render must also contain a signal.
        EXPECT_GT (rendered.getMagnitude (0, rendered.getNumSamples()), 0.01f) << "the render is silent";
    }
}

TEST_F (RenderMatchesProcessor, WavAiffAndFlacInputsRenderAlike)
{
    // the same 24-bit samples in each container must give the same render
    const auto input = testSignal (2, 8820, 44100.0);
    // Holds the complete file from the first pass, header included; the other two must equal it
    // byte for byte.
    juce::MemoryBlock reference;
    for (const char* name : { "in.wav", "in.aiff", "in.flac" })
    {
        writeAudio (path (name), input, 44100.0, 24);
        const auto out = path ("out.wav");
        const auto run = runRenderer ({ path (name).getFullPathName(), out.getFullPathName(), "--float" });
        ASSERT_EQ (run.exitCode, 0) << name << ": " << run.out;
        juce::MemoryBlock rendered;
        ASSERT_TRUE (out.loadFileAsData (rendered));
        if (reference.isEmpty())
            reference = rendered;
        else
            EXPECT_TRUE (rendered == reference) << name << " renders differently from in.wav";
    }
}

TEST_F (RenderMatchesProcessor, LatencyCompensationAlignsAnImpulse)
{
    constexpr double rate = 48000.0;
    constexpr int impulseAt = 1000;
    // Half a second, which leaves room after the impulse for the delayed peak.
    juce::AudioBuffer<float> input (2, 24000);
    input.clear();
    input.setSample (0, impulseAt, 0.5f);
    input.setSample (1, impulseAt, 0.5f);
    const auto in = path ("impulse.wav");
    writeAudio (in, input, rate);

    // Economy mode has its own latency, which the processor settles into on its first blocks. Its half-band
    // filters are IIR, not linear phase: the latency it reports is their group delay at 1 kHz, and an
    // impulse's peak may land a sample away from it. The full mode's FIR path is linear phase: exact.
    for (const juce::String mode : { "full", "economy" })
    {
        const int tolerance = mode == "economy" ? 1 : 0;
        // Indexed by `compensate`: element 1 is the run with the latency removed, element 0 the
        // run with it kept.
        int peakAt[2]{}, latency[2]{};
        for (const int compensate : { 1, 0 })
        {
            const auto out = path ("out.wav");
            juce::StringArray args{ in.getFullPathName(), out.getFullPathName(), "--float" };
            if (compensate == 0)
                args.add ("--no-compensate");
            if (mode == "economy")
                args.add ("--economy");
            const auto run = runRenderer (args);
            ASSERT_EQ (run.exitCode, 0) << run.out;
            latency[compensate] = latencyOf (run.out);

            const auto rendered = readAudio (out);
            for (int ch = 0; ch < 2; ++ch)
            {
                const float* x = rendered.getReadPointer (ch);
                // Compares magnitudes, so a negative peak counts too; of equal peaks the first is
                // taken.
                const auto peak =
                    std::max_element (x, x + rendered.getNumSamples(),
                                      [] (float a, float b) { return std::abs (a) < std::abs (b); });
                peakAt[compensate] = (int) (peak - x);
                // Sample 1000 when the latency is removed, 1000 plus the latency when it is kept.
                EXPECT_NEAR (peakAt[compensate], impulseAt + (compensate == 1 ? 0 : latency[compensate]),
                             tolerance)
                    << mode << " mode, channel " << ch
                    << (compensate == 1 ? ", latency removed" : ", latency kept") << ", reported latency "
                    << latency[compensate];
            }
        }
        EXPECT_EQ (latency[0], latency[1]) << mode;
        // Exact in economy mode too, since an offset of the filter's peak is the same in both runs
        // and cancels: with a latency of 60, peaks at 1061 and 1001 still differ by 60. The values
        // compared are those of channel 1, the last one stored.
        EXPECT_EQ (peakAt[0] - peakAt[1], latency[1])
            << mode << ": removing the latency must shift by exactly it";
    }
}

} // namespace
