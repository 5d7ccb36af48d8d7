#pragma once

#include "AnalysisRing.h"
#include "ChannelRouter.h"
#include "GainLink.h"
#include "ParameterIds.h"
#include "ParameterSnapshot.h"

#include "../engine/Engine.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

/** The host-facing plug-in: parameters, processing entry, programs, state, routing and calibration. */
class TarvelProcessor : public juce::AudioProcessor, private juce::Timer
{
public:
    TarvelProcessor();
    ~TarvelProcessor() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

    //==============================================================================
    const juce::String getName() const override { return "Tarvel"; }
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override {}
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    double getTailLengthSeconds() const override { return 0.3; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    /** setStateInformation that tells whether the data was a state of ours (otherwise nothing changed). */
    bool restoreState (const void* data, int sizeInBytes);

    //==============================================================================
    /** The amplifier settings from the calibration parameters (message thread). */
    tarvel::OutputStageSettings outputSettings() const;
    /** Every parameter's current real value. */
    tarvelpro::ParameterSnapshot parameterSnapshot() const noexcept { return tarvelpro::ParameterSnapshot::read (raw); }

    /** Recalibrates `rf` when the settings it depends on changed. */
    void updateRf();

    /** Sets the calibration panel back to its factory values, one gesture per parameter. */
    void resetCalibration();

    /** Trims "rv2" so that Q2's drain sits at 12.5 V; leaves it alone when no setting reaches that. */
    void calibrateRv2Now();

    // channel routing (message thread)
    int channelL() const;
    int channelR() const;
    int stereoMode() const;
    /** Routes host channels to the unit's inputs (-1 for none); naming one channel for both swaps. */
    void setChannels (int left, int right);
    /** Publishes the routing of the state tree to the audio thread. */
    void applyRouting();
    juce::String channelName (int index) const;
    /** Whether the meter lane (0 left, 1 right) shows a side that is not routed on a stereo bus. */
    bool meterLaneDim (int lane) const;

    /** The 10 Hz message-thread work: publishes rf, writes back a released gain link, reports latency. */
    void housekeeping();

    tarvel::Engine& getEngine() noexcept { return engine; }
    tarvelpro::ChannelRouter& getRouter() noexcept { return router; }

    /** Feedback resistor (ohms) handed to the engine. */
    double currentRf() const noexcept { return rf.load (std::memory_order_relaxed); }

    /** How often updateRf has run the calibration solver. */
    int rfSolverRuns() const noexcept { return rfCalibrations; }

    juce::AudioProcessorValueTreeState apvts;

    std::atomic<double> effectiveGainOut { 0.0 }; // dB actually applied (drawn by the gain knob)
    std::atomic<double> publishedLinkSum { 0.0 };
    std::atomic<bool> pushRequest { false };
    std::atomic<bool> pushPendingFlag { false };
    std::atomic<bool> bypassed { false };
    std::atomic<bool> analysisWanted { false };
    std::atomic<double> currentSampleRate { 48000.0 };
    tarvelpro::AnalysisRing analysis;

private:
    void timerCallback() override;
    void writeBackGainOut();
    void replaceStateFrom (juce::XmlElement& xml);
    void runEngine (juce::AudioBuffer<float>& buffer, bool bypassedNow) noexcept;
    void feedAnalysis (const juce::AudioBuffer<float>& buffer) noexcept;
    void addStateProperties();
    juce::RangedAudioParameter& parameter (tarvelpro::Param p) const;

    std::atomic<double> rf { 4774.0 };
    tarvelpro::GainLink gainLink;
    // the output gain to write back (float bits, low half) and the restore it follows (high half), in one word
    std::atomic<std::uint64_t> pushValue { 0 };
    std::mutex recallLock; // a restore and the timer's write-back exclude each other (never taken on the audio thread)
    tarvelpro::ChannelRouter router;
    juce::String rfKey; // settings for which rf was last calibrated here
    int rfCalibrations = 0;
    tarvel::Engine engine;
    std::atomic<int> currentProgram { 0 }; // a host may restore a state off the message thread
    std::array<std::atomic<float>*, tarvelpro::kNumParams> raw {};

    // The editor's decoded artwork, kept from the first opening of an editor until the instance goes,
    // so that reopening the window does not decode it again.
    struct EditorArtwork;
    std::unique_ptr<EditorArtwork> editorArtwork;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TarvelProcessor)
};
