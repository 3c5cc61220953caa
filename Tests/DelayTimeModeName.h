// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

#include "Engine/EngineChoices.h"

// A delay-time change style by its choice name, as the parameter lists it
// and as korvane-render's --set takes it.
inline const char* delayTimeModeName (DelayTimeMode mode)
{
    static const char* const names[] { "Repitch", "Fade", "Jump" };
    return names[static_cast<int> (mode)];
}
