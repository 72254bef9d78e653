"""A GTK 3 window for end-to-end tests: python3 gtk_window.py TITLE [--header-bar] [--dialog].

With --header-bar it draws its own title bar (client-side decorations) and an
invisible shadow around itself, announced in _GTK_FRAME_EXTENTS; without, the
window manager decorates it. With --dialog it is a dialog (_NET_WM_WINDOW_TYPE_DIALOG)."""

import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, Gtk  # noqa: E402

title = sys.argv[1]
window = Gtk.Window(title=title)
if "--header-bar" in sys.argv[2:]:
    window.set_titlebar(Gtk.HeaderBar(title=title, show_close_button=True))
window.set_default_size(400, 300)
if "--dialog" in sys.argv[2:]:
    window.set_type_hint(Gdk.WindowTypeHint.DIALOG)
window.connect("destroy", Gtk.main_quit)
window.show_all()
Gtk.main()
