// SPDX-License-Identifier: AGPL-3.0-or-later
// Kept apart from the framework's headers: Xlib's macros clash with its names.
#include "BareXServer.h"

#include <X11/Xlib.h>

#include <array>

bool prepareBareXServer()
{
    // The connection is static and never closed. It stays open so the server does not reset, and
    // later calls reuse it; a failed open stays null for every call.
    static Display* const display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return false;

    std::array<char*, 11> names { const_cast<char*> ("WM_PROTOCOLS"),         const_cast<char*> ("WM_TAKE_FOCUS"),
                                  const_cast<char*> ("WM_DELETE_WINDOW"),     const_cast<char*> ("WM_CHANGE_STATE"),
                                  const_cast<char*> ("WM_STATE"),             const_cast<char*> ("_NET_WM_PING"),
                                  const_cast<char*> ("_NET_WM_WINDOW_TYPE"),  const_cast<char*> ("_NET_WM_WINDOW_TYPE_COMBO"),
                                  const_cast<char*> ("_NET_WM_WINDOW_TYPE_NORMAL"), const_cast<char*> ("_NET_WM_STATE"),
                                  const_cast<char*> ("_NET_WM_STATE_HIDDEN") };
    std::array<Atom, names.size()> atoms {};
    // With only_if_exists False, XInternAtoms creates any of these atoms that are missing. The
    // returned ids are not needed, and XSync waits until the server has handled the request.
    XInternAtoms (display, names.data(), (int) names.size(), False, atoms.data());
    XSync (display, False);
    return true;
}
