"""Holds a key combination on the root window, as another program would, until ended.

Usage: python3 hold_shortcut.py KEYSYM [MODIFIER...]   (modifiers: control, mod1, shift)
Prints "held" once the server has accepted the grab.
"""

import ctypes
import signal
import sys

MODIFIERS = {"shift": 1 << 0, "control": 1 << 2, "mod1": 1 << 3}
GRAB_MODE_ASYNC = 1


def main(keysym, *modifiers):
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XStringToKeysym.restype = ctypes.c_ulong
    x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
    x11.XKeysymToKeycode.restype = ctypes.c_ubyte
    x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XGrabKey.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int,
                             ctypes.c_int, ctypes.c_int]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]

    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit("cannot open the display")
    keycode = x11.XKeysymToKeycode(display, x11.XStringToKeysym(keysym.encode()))
    mask = 0
    for name in modifiers:
        mask |= MODIFIERS[name]
    x11.XGrabKey(display, keycode, mask, x11.XDefaultRootWindow(display), 1, GRAB_MODE_ASYNC, GRAB_MODE_ASYNC)
    x11.XSync(display, 0)
    print("held", flush=True)
    # The grab lasts as long as this connection: wait to be ended.
    signal.sigwait({signal.SIGTERM, signal.SIGINT})


if __name__ == "__main__":
    signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGTERM, signal.SIGINT})
    main(*sys.argv[1:])
