#include "StateBlob.h"
#include "TarvelProcessor.h"

#include <cmath>

using tarvelpro::Param;

void TarvelProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    apvts.state.setProperty ("circuitRevision", engine.description().revision, nullptr);
    apvts.state.setProperty ("gainLinkOffset", publishedLinkSum.load(), nullptr);
    apvts.state.setProperty ("program", currentProgram.load(), nullptr);
    if (auto xml = apvts.copyState().createXml())
        copyXmlToBinary (*xml, destData);
}

void TarvelProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    restoreState (data, sizeInBytes);
}

bool TarvelProcessor::restoreState (const void* data, int sizeInBytes)
{
    auto xml = tarvelpro::readStateXml (data, sizeInBytes, apvts.state.getType().toString());
    if (xml == nullptr)
        return false; // not a state of ours: keep the current one

    {
        const std::lock_guard lock (recallLock);
        replaceStateFrom (*xml);
    }
    // the host's program parameter follows the restored program (or the one kept by an older state)
    updateHostDisplay (ChangeDetails().withProgramChanged (true));
    return true;
}

void TarvelProcessor::replaceStateFrom (juce::XmlElement& xml)
{
    tarvelpro::dropNonFiniteValues (xml);
    auto tree = juce::ValueTree::fromXml (xml);
    // a tree saved under a differently cased tag is still ours
    if (tree.getType() != apvts.state.getType())
    {
        juce::ValueTree renamed (apvts.state.getType());
        renamed.copyPropertiesAndChildrenFrom (tree, nullptr);
        tree = renamed;
    }
    apvts.replaceState (tree);

    // switches saved as in-between values come back exactly on or off
    for (const auto p : { Param::netBypass, Param::gainLink, Param::xfOn, Param::ferOn, Param::economy })
    {
        auto& param = parameter (p);
        const float snapped = raw[(size_t) p]->load() >= 0.5f ? 1.0f : 0.0f;
        if (std::abs (param.getValue() - snapped) > 1e-6f)
            param.setValueNotifyingHost (snapped);
    }

    rfKey.clear();
    double linkSum = apvts.state.getProperty ("gainLinkOffset", 0.0);
    if (! std::isfinite (linkSum))
        linkSum = 0.0;
    publishedLinkSum.store (linkSum);
    applyRouting();

    // the link hand-off makes every write-back computed before it stale (the timer checks), and the
    // request already posted is withdrawn: "gainOut" stays as saved
    gainLink.requestRestore (linkSum, raw[(size_t) Param::gainLink]->load() > 0.5f);
    pushRequest.store (false, std::memory_order_relaxed);
    pushPendingFlag.store (false, std::memory_order_relaxed);

    // the program the project was saved on, without writing its settings over the restored ones;
    // older states did not save it and keep the current one
    const auto program = apvts.state.getProperty ("program").toString();
    if (program.isNotEmpty() && program.containsOnly ("0123456789") && program.length() <= 3
        && program.getIntValue() < getNumPrograms())
        currentProgram.store (program.getIntValue());
}
