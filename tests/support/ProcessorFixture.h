/*
 * Gives each test a fresh TarvelProcessor and drives it through the calls a host makes.
 * Construction alone does not make it ready for audio: prepare comes before process, with buffers
 * that fit the channels and block size given there. Parameters are written and read in real units.
 */
#pragma once

#include "processor/TarvelProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace tarveltest
{

/** A processor prepared like a host would, with helpers to move parameters and run blocks. */
class ProcessorFixture : public ::testing::Test
{
protected:
    // A test may call this again to start over with a new processor; references that param
    // returned for the old one are then dangling.
    void SetUp() override { processor = std::make_unique<TarvelProcessor>(); }

    // The layout is set before prepareToPlay, which relies on it. If the layout is refused, the
    // assertion leaves only this method and the calling test goes on.
    void prepare (double sampleRate = 48000.0, int blockSize = 512, int channels = 2)
    {
        const auto set = channels == 1 ? juce::AudioChannelSet::mono()
                                       : juce::AudioChannelSet::canonicalChannelSet (channels);
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        ASSERT_TRUE (processor->setBusesLayout (layout));
        processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor->prepareToPlay (sampleRate, blockSize);
    }

    juce::RangedAudioParameter& param (const char* id)
    {
        auto* p = processor->apvts.getParameter (id);
        EXPECT_NE (p, nullptr) << id;
        return *p;
    }

    /** Sets a parameter to a real value the way a host or the editor does. */
    void set (const char* id, float value)
    {
        auto& p = param (id);
        // The setter takes 0 to 1, hence the conversion.
        p.setValueNotifyingHost (p.convertTo0to1 (value));
    }

    float get (const char* id) { return processor->apvts.getRawParameterValue (id)->load(); }

    juce::MemoryBlock savedState()
    {
        juce::MemoryBlock block;
        processor->getStateInformation (block);
        return block;
    }

    void process (juce::AudioBuffer<float>& buffer)
    {
        juce::MidiBuffer midi;
        processor->processBlock (buffer, midi);
    }

    /** A block of a sine on every channel. */
    static juce::AudioBuffer<float> sineBlock (int channels, int samples, double hz, double rate, float amplitude,
                                               int startSample = 0)
    {
        // startSample keeps the phase running across blocks: after a block of 512 samples, passing
        // 512 continues the same sine without a jump.
        juce::AudioBuffer<float> b (channels, samples);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < samples; ++i)
                b.setSample (ch, i,
                             amplitude
                                 * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * (startSample + i)
                                                     / rate));
        return b;
    }

    std::unique_ptr<TarvelProcessor> processor;
};

} // namespace tarveltest
