// SPDX-License-Identifier: AGPL-3.0-or-later
// Undo in the built Standalone, through real key presses.

#include "EndToEnd/StandaloneFixture.h"

using namespace EndToEnd;

namespace
{
std::unique_ptr<juce::XmlElement> stateDocument (const juce::MemoryBlock& blob)
{
    return juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
}
} // namespace

TEST_F (StandaloneEndToEnd, RollingTheDiceThenCtrlZSavesTheStateFromBefore)
{
    startFrom();
    const auto before = stateDocument (initialState);
    ASSERT_NE (before, nullptr);

    auto& timeline = editor->getTimeline();
    const auto dice = inWindow (timeline, timeline.getDiceBounds().getCentre());

    // The dice alone changes what is saved: the click lands.
    session->click (dice);
    const auto rolled = closeAndReadState();
    ASSERT_NE (rolled, nullptr);
    EXPECT_FALSE (rolled->isEquivalentTo (before.get(), false));

    restart();
    session->click (dice);
    session->pressKeys ({ "ctrl+z" });
    session->settle();
    const auto undone = closeAndReadState();
    ASSERT_NE (undone, nullptr);
    EXPECT_TRUE (undone->isEquivalentTo (before.get(), false)) << undone->toString() << "\nbefore:\n" << before->toString();
}
