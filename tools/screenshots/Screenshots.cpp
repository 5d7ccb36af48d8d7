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
#include <vector>

namespace
{
/** Plays a file through the processor in real time, looping, on its own thread. */
class Player
{
public:
    // The thread starts in the body, when input and running are already initialised. The processor
    // is only referenced and must outlive the player.
    Player (TarvelProcessor& p, juce::AudioBuffer<float> programme) : processor (p), input (std::move (programme))
    {
        thread = std::thread ([this] { run(); });
    }

    ~Player()
    {
        // The flag has to be cleared before the join, or run() would never return. The wait is
        // about one block, since the loop tests the flag once per pass.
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
            // A mono file feeds both channels, because the channel index is capped at the last one
            // present. The modulo lets a block run across the end of the file into its start; it
            // needs at least one sample, which the caller checks before creating a player.
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < block; ++i)
                    buffer.setSample (ch, i, input.getSample (juce::jmin (ch, input.getNumChannels() - 1),
                                                              (position + i) % input.getNumSamples()));
            // With a 1000-sample file, position goes from 0 to 512 and then to 24 (1024 % 1000).
            position = (position + block) % input.getNumSamples();
            processor.processBlock (buffer, midi);
            // One block lasts 10666 µs in integer arithmetic. Each deadline is counted from the
            // previous one, not from the current time, so the time spent in processBlock doesn't
            // add up to a slower pace.
            next += std::chrono::microseconds (block * 1000000 / 48000);
            std::this_thread::sleep_until (next);
        }
    }

    TarvelProcessor& processor;
    juce::AudioBuffer<float> input;
    // Atomic because the destructor writes it on one thread while run() reads it on another.
    std::atomic<bool> running { true };
    std::thread thread;
};

// One picture to take: the file name without extension, the zoom and the views to switch on. The
// last three flags have defaults, so an entry such as "front-100" can stop after overlay.
struct Shot
{
    const char* name;
    int zoom;
    bool calibration;
    bool curve;
    bool overlay;
    bool edit = false;      // the curve's band handles, the mid band's hovered with its readout
    bool phase = false;
    bool sideToo = false;   // analyser on the side and side-over-mid as well as the mid
};

// Loads the whole file into memory. An unreadable file gives an empty buffer, which the caller
// recognises by its zero samples.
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
    // what the display shows where the window is (the virtual display has no window manager)
    const auto area = editor.getScreenBounds();
    // Geometry as width, height and offset: an 800 by 600 window at the origin gives
    // "800x600+0+0".
    const auto crop = juce::String (area.getWidth()) + "x" + juce::String (area.getHeight()) + "+"
                      + juce::String (area.getX()) + "+" + juce::String (area.getY());
    juce::ChildProcess import;
    if (! import.start (juce::StringArray { "import", "-window", "root", "-crop", crop, "+repage",
                                            out.getFullPathName() }))
        return false;
    import.waitForProcessToFinish (20000);
    // Success needs both a zero exit code and the file on disk.
    return import.getExitCode() == 0 && out.existsAsFile();
}

/** Opens one editor per shot, lets it run with the music for a while, captures it, then moves on;
    stops the message loop after the last one. */
class ShotSequence : private juce::Timer
{
public:
    ShotSequence (TarvelProcessor& p, juce::File folder, std::vector<Shot> list)
        : processor (p), outDir (std::move (folder)), shots (std::move (list))
    {
        // The ticks arrive on the message thread, where windows must be handled, and only once the
        // dispatch loop runs.
        startTimer (50);
    }

    int failures = 0;

private:
    // Each tick moves the current shot one step on: no editor means the next one is to be opened,
    // otherwise its age decides between hovering, waiting and capturing. Returning between steps
    // leaves the message loop free to paint and animate the window.
    void timerCallback() override
    {
        const double now = juce::Time::getMillisecondCounterHiRes();
        if (editor == nullptr)
        {
            // Reached on the tick after the last capture; ending the loop lets run() continue to
            // its result.
            if (next == shots.size())
            {
                stopTimer();
                juce::MessageManager::getInstance()->stopDispatchLoop();
                return;
            }
            open (shots[next]);
            openedAt = now;
            return;
        }
        // Hovering at 3 s leaves two seconds for the readout to appear before the capture at 5 s.
        // The flag is cleared so that it happens once per shot.
        if (hoverMidBand && now - openedAt > 3000.0)
        {
            hoverHandle();
            hoverMidBand = false;
        }
        if (now - openedAt < 5000.0) // meters, lamp, tubes and analyser settle on the music
            return;

        const auto file = outDir.getChildFile (juce::String (shots[next].name) + ".png");
        const bool ok = capture (*editor, file);
        std::cout << (ok ? "wrote " : "FAILED ") << file.getFullPathName() << std::endl;
        failures += ok ? 0 : 1;
        // Closing the window also signals the next tick to open the following shot.
        editor.reset();
        ++next;
    }

    // Settings are written before the editor is created, and in both states, so that none carries
    // over from the previous shot. Calibration and overlay are switched on the editor itself and
    // so come after it.
    void open (const Shot& shot)
    {
        tarvelui::saveZoom (shot.zoom);
        tarvelui::saveFlag ("analyzerSide", shot.sideToo);
        tarvelui::saveFlag ("analyzerOver", shot.sideToo);
        processor.apvts.state.setProperty ("curveVisible", shot.curve, nullptr);
        processor.apvts.state.setProperty ("curveEdit", shot.edit, nullptr);
        processor.apvts.state.setProperty ("phase", shot.phase, nullptr);
        // The caller owns what createEditor() returns, so the pointer goes straight into editor.
        // The cast relies on the processor creating a TarvelEditor.
        editor.reset (static_cast<TarvelEditor*> (processor.createEditor()));
        editor->setTopLeftPosition (0, 0);
        editor->addToDesktop (0);
        editor->setVisible (true);
        if (shot.calibration)
            editor->bar().onToggleCalibration();
        if (shot.overlay)
            editor->infoOverlay().show();
        hoverMidBand = shot.edit;
    }

    /** Points the mouse at the mid band's handle, as a user about to drag it. */
    void hoverHandle()
    {
        // The event is handed directly to the curve view; the real pointer stays where it is.
        auto& curve = editor->curveView();
        const auto at = curve.handlePos (2); // MID
        curve.mouseMove (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, {}, 0.0f, 0.0f,
                                           0.0f, 0.0f, 0.0f, &curve, &curve, juce::Time::getCurrentTime(), at,
                                           juce::Time::getCurrentTime(), 0, false));
    }

    TarvelProcessor& processor;
    juce::File outDir;
    std::vector<Shot> shots;
    size_t next = 0;
    // Null between shots, which is how timerCallback() tells whether to open or to go on.
    std::unique_ptr<TarvelEditor> editor;
    double openedAt = 0.0;
    bool hoverMidBand = false;
};

// Returns 0 when all shots were written, 1 when at least one failed and 2 when the input can't be
// read.
int run (const juce::File& outDir, const juce::File& inputFile)
{
    const auto programme = readProgramme (inputFile);
    if (programme.getNumSamples() == 0)
    {
        std::cerr << "cannot read " << inputFile.getFullPathName() << "\n";
        return 2;
    }
    outDir.createDirectory();

    // Declared before the player and the sequence, so it is destroyed after them: the editor goes
    // first, then the audio thread is joined, then the processor.
    TarvelProcessor processor;
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    processor.setBusesLayout (layout);
    processor.setRateAndBufferSizeDetails (48000.0, 512);
    // Layout and rate are set beforehand, and the player starts only later, so processBlock()
    // never runs unprepared. Rate and block size match those the player uses.
    processor.prepareToPlay (48000.0, 512);
    processor.setCurrentProgram (20);
    if (auto* gain = processor.apvts.getParameter ("gainIn"))
        gain->setValueNotifyingHost (gain->convertTo0to1 (8.0f)); // drive the amplifier so the lamp and tubes move

    Player player (processor, programme);
    ShotSequence sequence (processor, outDir,
                           {
                               { "front-100", 100, false, false, false },
                               { "front-150", 150, false, false, false },
                               { "calibration-100", 100, true, false, false },
                               { "calibration-150", 150, true, false, false },
                               { "curve-100", 100, false, true, false, false, false, true },
                               { "curve-edit-100", 100, false, true, false, true, false, true },
                               { "curve-phase-100", 100, false, true, false, false, true, false },
                               { "overlay-100", 100, false, true, true },
                               { "calibration-curve-100", 100, true, true, false, true, true, false },
                           });
    // Blocks until the sequence stops it, at least 45 s for nine shots of 5 s each.
    juce::MessageManager::getInstance()->runDispatchLoop();
    return sequence.failures == 0 ? 0 : 1;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 3)
    {
        std::cerr << "usage: tarvel-screenshots OUT_DIR INPUT.wav\n";
        return 2;
    }
    // Lives until main returns, so the message manager outlasts the windows and timers in run().
    const juce::ScopedJuceInitialiser_GUI framework;
    // keep the user's own preferences out of it
    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("tarvel-shots", "");
    home.createDirectory();
    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    ::unsetenv ("XDG_CONFIG_HOME");
    const int result = run (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]),
                            juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));
    // By now the processor, player and editors, all local to run(), are gone.
    home.deleteRecursively();
    return result;
}
