"""A share under other window managers: the mirror window opens without taking the
keyboard focus from the window in use, also under window managers that focus every
new window that accepts input.

The screen is 5760 x 1080: LEFT (3840 wide, ultrawide, so it has the default
layout) and RIGHT (1920 wide, no layout), where the mirror window opens. Each window
manager gets a desktop of its own.
"""

import unittest

from desktop import Desktop, start_tessadex, stop_tessadex, wait_until

HEIGHT = 1080
LEFT = (0, 0, 3840, HEIGHT)
RIGHT = (3840, 0, 1920, HEIGHT)
TITLE = "Tessadex Share — Zone 1"
WINDOW_MANAGERS = ["fluxbox", "icewm", "xfwm4", "metacity"]


def managed_mirror(desktop):
    """The mirror window once the window manager lists it and has put its frame
    around it, else None."""
    window = desktop.window_titled(TITLE)
    return window if window and desktop.cardinals(window, "_NET_FRAME_EXTENTS") else None


class ShareUnderWindowManagers(unittest.TestCase):
    def test_the_mirror_window_leaves_the_focus_with_the_window_in_use(self):
        for name in WINDOW_MANAGERS:
            with self.subTest(name):
                desktop = Desktop(5760, HEIGHT, [("LEFT", *LEFT, "screen"), ("RIGHT", *RIGHT, "none")],
                                  window_manager=name)
                program = None
                try:
                    program = start_tessadex(desktop)
                    terminal = desktop.xterm("in use", 100, 100)
                    desktop.activate(terminal)
                    desktop.key("ctrl+alt+shift+1")
                    mirror = wait_until(lambda: managed_mirror(desktop), "the window manager to frame the mirror")
                    # The window manager has handled the mirror's map: a focus it would
                    # give the mirror follows from that, and so does what the program
                    # does about the focus it is offered.
                    program.sync()
                    self.assertEqual(desktop.active_window(), terminal, f"the mirror {mirror:#x} took the focus")
                finally:
                    stop_tessadex(desktop, program)


if __name__ == "__main__":
    unittest.main()
