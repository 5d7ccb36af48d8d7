/*
 * Loads the interface files into memory, one block per name in allFiles, and derives from them the
 * layout, the list of problems and the strip aliases. load() takes each block from devFolder when
 * that yields bytes and from the embedded resources otherwise, then parses and checks the stored
 * blocks. decode() works later from those same blocks and does not go back to the disk, so an
 * edited override shows only after another load().
 */
#include "ui/artwork/ImageBank.h"

#include "ui/artwork/StripTable.h"

#include "ui/artwork/ArtworkChecks.h"
#include "ui/artwork/PngIntegrity.h"

#include <InterfaceData.h>

namespace tarvelui
{
namespace
{

/** The override file's whole contents, or an empty block when it is missing, unreadable, short or empty. */
juce::MemoryBlock readOverride (const juce::File& folder, const char* name)
{
    if (!folder.isDirectory())
        return {};

    const auto file = folder.getChildFile (name);
    if (!file.existsAsFile())
        return {};

    // The size is taken before reading, so a read that ends early is refused as a whole instead of
    // being kept in part.
    const auto expected = file.getSize();
    juce::FileInputStream in (file);
    if (!in.openedOk() || expected <= 0)
        return {};

    juce::MemoryBlock bytes;
    if (in.readIntoMemoryBlock (bytes) != static_cast<size_t> (expected))
        return {};
    return bytes;
}

juce::MemoryBlock embeddedBytes (const char* name)
{
    // The resource list holds generated identifiers, not file names, so the match goes through
    // each resource's original file name.
    for (int i = 0; i < InterfaceData::namedResourceListSize; ++i)
    {
        const auto* resource = InterfaceData::namedResourceList[i];
        const auto* original = InterfaceData::getNamedResourceOriginalFilename (resource);
        if (original == nullptr || std::strcmp (original, name) != 0)
            continue;

        int size = 0;
        const auto* data = InterfaceData::getNamedResource (resource, size);
        return data != nullptr ? juce::MemoryBlock (data, static_cast<size_t> (size)) : juce::MemoryBlock{};
    }
    return {};
}

} // namespace

ImageBank::ImageBank()
    : ImageBank (defaultDevFolder())
{
}

ImageBank::ImageBank (const juce::File& overrideFolder)
    : devFolder (overrideFolder)
{
    // Taken before the files are read, so an edit made while load() runs still shows as a
    // difference from a later devSignature().
    signature = devSignature();
    load();
}

juce::File ImageBank::defaultDevFolder()
{
    auto base = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
#if JUCE_MAC
    // On macOS, JUCE returns the user's Library folder here, one level above the usual place for
    // application data.
    base = base.getChildFile ("Application Support");
#endif
    return base.getChildFile ("Kelvane").getChildFile ("TARVEL-interface");
}

juce::String ImageBank::scaleKey (float s)
{
    // Scales that agree to four decimals share cached images: 1.25 and 1.25001 both give "1.2500".
    return juce::String (s, 4);
}

juce::String ImageBank::devSignature() const
{
    if (devFolder == juce::File() || !devFolder.isDirectory())
        return {};

    juce::String result ("dev");
    for (const auto* name : allFiles)
    {
        const auto file = devFolder.getChildFile (name);
        if (file.existsAsFile())
            result << "|" << name << ":" << file.getSize() << ":"
                   << file.getLastModificationTime().toMilliseconds();
    }
    return result;
}

void ImageBank::load()
{
    files.clear();
    frameCache.clear();
    faceCache.clear();
    recentScales.clear();
    aliases.clear();
    errors.clear();
    overridden.clear();
    ++generation;

    for (const auto* name : allFiles)
    {
        auto bytes = readOverride (devFolder, name);
        if (bytes.getSize() > 0)
            overridden.add (name);
        else
            bytes = embeddedBytes (name);

        if (bytes.getSize() == 0)
            errors.add ("fichier absent : " + juce::String (name));
        // An absent file is stored too, as an empty block, which decode() turns into a null image.
        files[name] = std::move (bytes);
    }

    const auto& json = files["disposition-pro-figee.json"];
    layout.parse (
        juce::String::fromUTF8 (static_cast<const char*> (json.getData()), static_cast<int> (json.getSize())),
        errors);

    for (const auto& strip : kStrips)
        checkStrip (strip, files[strip.file], errors);
    for (const auto* face : kBackgrounds)
        checkBackground (face, files[face], errors);

    // Identical strips (the width knob reuses the gain knob) are decoded and cached once.
    for (size_t i = 1; i < kStrips.size(); ++i)
    {
        const auto& bytes = files[kStrips[i].file];
        for (size_t j = 0; j < i; ++j)
        {
            if (bytes == files[kStrips[j].file])
            {
                // The search starts at the first strip, so the alias names the earliest file with
                // these bytes. That file has no alias itself, and one lookup is enough.
                aliases[kStrips[i].file] = kStrips[j].file;
                break;
            }
        }
    }
}

juce::Image ImageBank::decode (const juce::String& file) const
{
    const auto found = files.find (file);
    if (found == files.end() || found->second.getSize() == 0)
        return {};

    // Override files are checked before the framework's PNG reader sees them (it crashes on damaged PNGs);
    // the embedded artwork is checked by the tests instead, which saves inflating every strip twice.
    const auto& bytes = found->second;
    // The letters sit at bytes 1 to 3, and the size test must come first to keep the comparison
    // inside the block.
    const bool looksLikePng = bytes.getSize() >= 4 && std::memcmp (bytes.begin() + 1, "PNG", 3) == 0;
    if (looksLikePng && overridden.contains (file) && !isDecodablePng (bytes.getData(), bytes.getSize()))
        return {};

    const auto image = juce::ImageFileFormat::loadFrom (bytes.getData(), bytes.getSize());
    if (!image.isValid())
        return {};
    return image.convertedToFormat (juce::Image::ARGB);
}

} // namespace tarvelui
