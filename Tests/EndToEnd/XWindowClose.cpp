// SPDX-License-Identifier: AGPL-3.0-or-later
#include "XWindowClose.h"

#include <X11/Xlib.h>

// Each call opens its own display connection and closes it again. XSync flushes the event to the
// server before the connection goes, so the request is not lost.
bool requestWindowClose (unsigned long windowId)
{
    Display* const display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return false;

    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = (Window) windowId;
    event.xclient.message_type = XInternAtom (display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    // This follows the standard WM_PROTOCOLS client message: 32-bit data, with the
    // WM_DELETE_WINDOW atom in the first slot and a timestamp in the second.
    event.xclient.data.l[0] = (long) XInternAtom (display, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;

    // True means only that XSendEvent accepted the event, not that the window has closed.
    const auto sent = XSendEvent (display, (Window) windowId, False, NoEventMask, &event) != 0;
    XSync (display, False);
    XCloseDisplay (display);
    return sent;
}
