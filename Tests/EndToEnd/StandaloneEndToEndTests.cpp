// SPDX-License-Identifier: AGPL-3.0-or-later
// The built Standalone driven with real key presses and clicks; what it saved
// on closing is read back.

#include "EndToEnd/StandaloneFixture.h"

using namespace EndToEnd;

TEST_F (StandaloneEndToEnd, TheWindowOpensAndSavesEveryParameterAndTapFieldOnClosing)
{
    startFrom ([] (KorvaneAudioProcessor& processor) { setRaw (processor, ParamIDs::feedback, 0.8f); });

    const auto state = closeAndReadState();
    ASSERT_NE (state, nullptr);

    for (auto* parameter : twin.getParameters())
    {
        const auto id = dynamic_cast<juce::RangedAudioParameter&> (*parameter).getParameterID();
        EXPECT_TRUE (SavedState::parameterValue (*state, id).has_value()) << id;
    }
    for (int tap = 1; tap <= numTaps; ++tap)
        for (const auto field : tapFields)
            EXPECT_TRUE (SavedState::tapValue (*state, TapIds::tapId (tap, field)).has_value()) << TapIds::tapId (tap, field);

    EXPECT_FLOAT_EQ (SavedState::parameterValue (*state, ParamIDs::feedback).value_or (-1.0f), 0.8f);
}
