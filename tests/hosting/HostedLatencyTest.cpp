#include "HostedPlugin.h"

#include <gtest/gtest.h>

#include <cmath>

using tarveltest::HostedPlugin;

namespace
{
constexpr int kBlock = 256;

/** A Hann-windowed 1 kHz burst of 8 ms starting at `start`. */
std::vector<float> toneBurst (double rate, int length, int start)
{
    std::vector<float> x ((size_t) length, 0.0f);
    const int burst = (int) (0.008 * rate);
    for (int i = 0; i < burst; ++i)
    {
        const double window = 0.5 - 0.5 * std::cos (2.0 * 3.14159265358979 * i / burst);
        x[(size_t) (start + i)] = (float) (0.1 * window * std::sin (2.0 * 3.14159265358979 * 1000.0 * i / rate));
    }
    return x;
}

/** The lag (samples, 0 … maxLag) at which y best matches x. */
int delayByCorrelation (const std::vector<float>& x, const std::vector<float>& y, int maxLag)
{
    int best = 0;
    double bestValue = -1e300;
    for (int lag = 0; lag <= maxLag; ++lag)
    {
        double sum = 0.0;
        for (size_t i = 0; i + (size_t) lag < y.size(); ++i)
            sum += (double) x[i] * y[i + (size_t) lag];
        if (sum > bestValue)
            bestValue = sum, best = lag;
    }
    return best;
}

void pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

std::vector<float> render (juce::AudioPluginInstance& plugin, const std::vector<float>& input)
{
    std::vector<float> out;
    juce::AudioBuffer<float> buffer (2, kBlock);
    juce::MidiBuffer midi;
    for (size_t start = 0; start + kBlock <= input.size(); start += kBlock)
    {
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, input.data() + start, kBlock);
        plugin.processBlock (buffer, midi);
        out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + kBlock);
    }
    return out;
}

class HostedLatencyTest : public ::testing::TestWithParam<HostedPlugin::Format>
{
};
} // namespace

// The reported latency is the real delay of a tone burst in both modes and at every oversampling factor,
// and the host hears about the change when the economy mode is switched.
TEST_P (HostedLatencyTest, ReportedLatencyIsTheMeasuredDelay)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        juce::String error;
        auto plugin = HostedPlugin::loadPrepared (GetParam(), rate, kBlock, error);
        ASSERT_NE (plugin, nullptr) << error;
        pumpMessages (50);

        const int length = kBlock * (int) std::ceil (0.25 * rate / kBlock);
        const auto burst = toneBurst (rate, length, length / 4);
        const std::vector<float> silence ((size_t) length, 0.0f);
        render (*plugin, silence); // an LV2 plug-in reports its latency through a port while it runs
        const int full = plugin->getLatencySamples();
        EXPECT_EQ (delayByCorrelation (burst, render (*plugin, burst), 2048), full) << rate << " Hz full mode";

        auto* eco = HostedPlugin::parameterNamed (*plugin, "Eco Mode");
        ASSERT_NE (eco, nullptr);
        eco->setValueNotifyingHost (1.0f);
        render (*plugin, silence); // the 20 ms mode switch
        pumpMessages (300);        // the plug-in's timer reports it
        render (*plugin, silence);
        const int economy = plugin->getLatencySamples();
        EXPECT_NE (economy, full) << rate << " Hz: the host was told the new latency";
        EXPECT_EQ (delayByCorrelation (burst, render (*plugin, burst), 2048), economy) << rate << " Hz economy";
        plugin->releaseResources();
    }
}

INSTANTIATE_TEST_SUITE_P (Formats, HostedLatencyTest,
                          ::testing::Values (HostedPlugin::Format::vst3, HostedPlugin::Format::lv2),
                          [] (const auto& testInfo) { return std::string (HostedPlugin::nameOf (testInfo.param)); });
