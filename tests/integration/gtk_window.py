"""A GTK 3 window for end-to-end tests: python3 gtk_window.py TITLE [--header-bar] [--dialog]
[--size-file PATH].

With --header-bar it draws its own title bar (client-side decorations) and an
invisible shadow around itself, announced in _GTK_FRAME_EXTENTS; without, the
window manager decorates it. With --dialog it is a dialog (_NET_WM_WINDOW_TYPE_DIALOG).
With --size-file it writes its own size, "WIDTH HEIGHT", to PATH each time it changes."""

import os
import sys

import gi

# Gdk too: with GTK 4 installed as well, gi would take the newest Gdk.
gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, Gtk  # noqa: E402

title = sys.argv[1]
window = Gtk.Window(title=title)
if "--header-bar" in sys.argv[2:]:
    window.set_titlebar(Gtk.HeaderBar(title=title, show_close_button=True))
window.set_default_size(400, 300)
if "--dialog" in sys.argv[2:]:
    window.set_type_hint(Gdk.WindowTypeHint.DIALOG)
if "--size-file" in sys.argv[2:]:
    size_file = sys.argv[sys.argv.index("--size-file") + 1]

    def report_size(_, event):
        # Written whole and then renamed, so a reader never sees half a line.
        with open(size_file + ".new", "w") as f:
            f.write(f"{event.width} {event.height}\n")
        os.replace(size_file + ".new", size_file)
        return False

    window.connect("configure-event", report_size)
window.connect("destroy", Gtk.main_quit)
window.show_all()
Gtk.main()
