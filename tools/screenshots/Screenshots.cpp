// Opens the editor in real windows on the current X display while a programme signal plays through the
// processor, and captures each window as the display shows it (ImageMagick's `import`).
// Usage: tarvel-screenshots OUT_DIR INPUT.wav

#include "processor/TarvelProcessor.h"
#include "ui/shell/Preferences.h"
#include "ui/shell/TarvelEditor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <iostream>
#include <thread>

namespace
{
/** Plays a file through the processor in real time, looping, on its own thread. */
class Player
{
public:
    Player (TarvelProcessor& p, juce::AudioBuffer<float> programme) : processor (p), input (std::move (programme))
    {
        thread = std::thread ([this] { run(); });
    }

    ~Player()
    {
        running = false;
        thread.join();
    }

private:
    void run()
    {
        constexpr int block = 512;
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        int position = 0;
        auto next = std::chrono::steady_clock::now();
        while (running)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < block; ++i)
                    buffer.setSample (ch, i, input.getSample (juce::jmin (ch, input.getNumChannels() - 1),
                                                              (position + i) % input.getNumSamples()));
            position = (position + block) % input.getNumSamples();
            processor.processBlock (buffer, midi);
            next += std::chrono::microseconds (block * 1000000 / 48000);
            std::this_thread::sleep_until (next);
        }
    }

    TarvelProcessor& processor;
    juce::AudioBuffer<float> input;
    std::atomic<bool> running { true };
    std::thread thread;
};

struct Shot
{
    const char* name;
    int zoom;
    bool calibration;
    bool curve;
    bool overlay;
};

juce::AudioBuffer<float> readProgramme (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
    return buffer;
}

bool capture (TarvelEditor& editor, const juce::File& out)
{
    auto* peer = editor.getPeer();
    if (peer == nullptr)
        return false;
    const auto window = juce::String::toHexString ((juce::pointer_sized_int) peer->getNativeHandle());
    juce::ChildProcess import;
    if (! import.start (juce::StringArray { "import", "-window", "0x" + window, out.getFullPathName() }))
        return false;
    import.waitForProcessToFinish (20000);
    return import.getExitCode() == 0 && out.existsAsFile();
}

int run (const juce::File& outDir, const juce::File& inputFile)
{
    const auto programme = readProgramme (inputFile);
    if (programme.getNumSamples() == 0)
    {
        std::cerr << "cannot read " << inputFile.getFullPathName() << "\n";
        return 2;
    }
    outDir.createDirectory();

    TarvelProcessor processor;
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    processor.setBusesLayout (layout);
    processor.setRateAndBufferSizeDetails (48000.0, 512);
    processor.prepareToPlay (48000.0, 512);
    processor.setCurrentProgram (20);
    if (auto* gain = processor.apvts.getParameter ("gainIn"))
        gain->setValueNotifyingHost (gain->convertTo0to1 (8.0f)); // drive the amplifier so the lamp and tubes move

    Player player (processor, programme);

    const Shot shots[] = {
        { "front-100", 100, false, false, false },
        { "front-150", 150, false, false, false },
        { "calibration-100", 100, true, false, false },
        { "calibration-150", 150, true, false, false },
    };
    int failures = 0;
    for (const auto& shot : shots)
    {
        tarvelui::saveZoom (shot.zoom);
        processor.apvts.state.setProperty ("curveVisible", shot.curve, nullptr);
        std::unique_ptr<TarvelEditor> editor (static_cast<TarvelEditor*> (processor.createEditor()));
        editor->setTopLeftPosition (0, 0);
        editor->addToDesktop (0);
        editor->setVisible (true);
        if (shot.calibration)
            editor->bar().onToggleCalibration();
        if (shot.overlay)
            editor->infoOverlay().show();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1500);

        const auto file = outDir.getChildFile (juce::String (shot.name) + ".png");
        const bool ok = capture (*editor, file);
        std::cout << (ok ? "wrote " : "FAILED ") << file.getFullPathName() << "\n";
        failures += ok ? 0 : 1;
    }
    return failures == 0 ? 0 : 1;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 3)
    {
        std::cerr << "usage: tarvel-screenshots OUT_DIR INPUT.wav\n";
        return 2;
    }
    const juce::ScopedJuceInitialiser_GUI framework;
    // keep the user's own preferences out of it
    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("tarvel-shots", "");
    home.createDirectory();
    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    ::unsetenv ("XDG_CONFIG_HOME");
    const int result = run (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]),
                            juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));
    home.deleteRecursively();
    return result;
}
