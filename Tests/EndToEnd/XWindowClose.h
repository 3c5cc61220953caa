// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// Asks a top-level window to close as a window manager's close button does
// (a WM_DELETE_WINDOW message), so that the application runs its own close
// handling. Kept apart from the framework's headers: Xlib's macros clash with
// its names. False when there is no display.
bool requestWindowClose (unsigned long windowId);
