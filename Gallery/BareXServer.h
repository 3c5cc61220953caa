// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// A bare X server (Xvfb without a window manager) lacks atoms that a window
// manager normally creates and that the framework assumes exist when it opens
// a window. This creates them, and keeps one connection open so that the
// server does not reset (and forget them) before the framework connects.
// Returns false when there is no X server to talk to.
bool prepareBareXServer();
