"""Holds text on the clipboard for end-to-end tests, as a copying application would:
python3 clipboard.py FILE puts FILE's text on the CLIPBOARD selection, prints
"ready" once it owns it, and serves pastes until it is ended."""

import sys

import gi

# Gdk too: with GTK 4 installed as well, gi would take the newest Gdk.
gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402

with open(sys.argv[1], encoding="utf-8") as f:
    text = f.read()
clipboard = Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD)
clipboard.set_text(text, -1)


def announce():
    # Once the main loop runs, the ownership request has reached the X server.
    Gdk.Display.get_default().sync()
    print("ready", flush=True)
    return False


GLib.idle_add(announce)
Gtk.main()
