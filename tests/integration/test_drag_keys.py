"""The drag key as the keyboard really has it, and drags that begin on a maximised
window, with real xterms under openbox.

The screen is one ultrawide monitor, 3840 x 1080, so it has the default layout; the
drag key is Shift. Openbox as it comes does not move a maximised window at all; here
it is configured to un-maximise a window when its title bar is dragged and move it
on, as other window managers do on their own.
Openbox takes the modifiers of a title-bar drag from the press, so a key that goes
down after the press still lets the move start.

The program looks at a drag at each modifier change, so a key that goes down right
after the press has it look at once, while the window is still where it was; the
sync handshake then says it has. Expected frames are worked out here from the
layout on disk and the gap.
"""

import itertools
import os
import unittest

from desktop import (START_TIMEOUT, Desktop, expect_frame, start_tessadex, stop_tessadex, ultrawide_layout,
                     wait_until, zone_frame)
from panels import shown_panels

WIDE = (0, 0, 3840, 1080)

OPENBOX_CONFIG = """<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <mouse>
    <dragThreshold>1</dragThreshold>
    <context name="Titlebar">
      <mousebind button="Left" action="Press"><action name="Focus"/><action name="Raise"/></mousebind>
      <mousebind button="Left" action="Drag"><action name="Unmaximize"/><action name="Move"/></mousebind>
      <mousebind button="Left" action="DoubleClick"><action name="ToggleMaximize"/></mousebind>
    </context>
  </mouse>
</openbox_config>
"""


class UnmaximisingDesktop(Desktop):
    """The private desktop with openbox un-maximising a window dragged by its title bar."""

    def start_window_manager(self):
        config = os.path.join(self.folder, "openbox.xml")
        with open(config, "w", encoding="utf-8") as f:
            f.write(OPENBOX_CONFIG)
        self.spawn(["openbox", "--config-file", config])
        wait_until(self.window_manager_ready, "openbox to manage the screen", START_TIMEOUT)


desktop = UnmaximisingDesktop(3840, 1080, [("WIDE", *WIDE, "screen")])
program = None


def setUpModule():
    global program
    program = start_tessadex(desktop)


def tearDownModule():
    stop_tessadex(desktop, program)


class DragKeys(unittest.TestCase):
    witnesses = 0

    @classmethod
    def setUpClass(cls):
        config = program.config()
        layout = ultrawide_layout(config)
        cls.zone1 = zone_frame(layout["zones"][0]["rect"], WIDE, config["gap"], WIDE[3])
        assert config["dragEnabled"] and config["dragModifier"] == "shift", config

    def test_after_a_shortcut_let_go_modifiers_first_only_the_drag_key_snaps(self):
        # Ctrl+Alt+Shift+9 is the program's own (zone 9 does not exist: it beeps);
        # its grab takes the modifiers' releases while 9 is still down.
        rows = [
            # Control goes down and up again before the window moves, so the program looks
            # at the drag then; no key is held while the window moves.
            ("a plain drag", "ctrl", False),
            ("a drag with Shift held", "shift", True),
        ]
        for name, key, snaps in rows:
            with self.subTest(name):
                window = desktop.xterm(f"after the shortcut, {name}", 1500, 300)
                desktop.xdotool("keydown", "ctrl+alt+shift+9", "keyup", "ctrl+alt+shift", "keyup", "9")
                program.sync()
                left, top, width, height = desktop.outer_frame(window)
                grab = (left + width // 2, top + desktop.cardinals(window, "_NET_FRAME_EXTENTS")[2] // 2)
                # The pointer goes to (400, 540), in zone 1; openbox moves the window as far.
                moved = (left + 400 - grab[0], top + 540 - grab[1], width, height)
                desktop.xdotool("mousemove", *grab, "mousedown", "1")
                try:
                    desktop.xdotool("keydown", key)
                    if not snaps:
                        desktop.xdotool("keyup", key)
                    program.sync()
                    self.move_to(window, (400, 540), lambda: desktop.outer_frame(window) == moved)
                    if snaps:
                        self.wait_for_overlay((400, 540))
                    else:
                        self.assertEqual([], shown_panels(desktop), "no overlay without the drag key")
                    desktop.xdotool("mouseup", "1")
                    program.sync()
                finally:
                    desktop.xdotool("mouseup", "1", "keyup", key)
                self.window_manager_caught_up()
                if snaps:
                    expect_frame(desktop, window, self.zone1)
                else:
                    self.assertEqual(moved, desktop.outer_frame(window), "left where the plain drag put it")
                self.assertEqual([], shown_panels(desktop))
                desktop.xdotool("windowkill", window)

    def test_a_maximised_window_that_the_drag_un_maximises_snaps(self):
        # Where it goes back to is far enough right that it lands clear of the screen's
        # edges, which openbox would hold it against.
        window = desktop.xterm("maximised, then dragged", 2000, 100)
        restored = desktop.outer_frame(window)
        title_bar = desktop.cardinals(window, "_NET_FRAME_EXTENTS")[2]
        desktop.double_click(restored[0] + restored[2] // 2, restored[1] + title_bar // 2)
        wait_until(lambda: desktop.outer_frame(window) == WIDE, "openbox to maximise the window")
        grab = (WIDE[2] // 2, title_bar // 2)
        desktop.xdotool("mousemove", *grab, "mousedown", "1")
        try:
            # Shift goes down while the window is still maximised: the program takes
            # the window, and its frame, at that moment.
            desktop.xdotool("keydown", "shift")
            program.sync()
            self.move_to(window, (400, 540), lambda: "MAXIMIZED" not in desktop.window_states(window)
                         and desktop.outer_frame(window)[2:] == restored[2:])
            self.wait_for_overlay((400, 540))
            desktop.xdotool("mouseup", "1")
            program.sync()
        finally:
            desktop.xdotool("mouseup", "1", "keyup", "shift")
        expect_frame(desktop, window, self.zone1)
        desktop.xdotool("windowkill", window)

    def window_manager_caught_up(self):
        """After a sync the program's frame writes have gone to openbox, which handles
        requests in order: once it has framed a window started after them, it has
        handled them too."""
        DragKeys.witnesses += 1
        desktop.xdotool("windowkill", desktop.xterm(f"witness {DragKeys.witnesses}", 3000, 100))

    def move_to(self, window, target, arrived):
        """Moves the pointer to the target until arrived(). Openbox starts a move once
        the pointer has gone a little and moves the window at the motions after that;
        on a busy machine the start can come after the last of them, so the pointer
        goes on until the window follows, ending each round on the target."""
        x, y = target

        def follows():
            desktop.xdotool("mousemove", x + 2, y + 2, "mousemove", x, y)
            return arrived()

        wait_until(follows, lambda: f"the window to follow the pointer; it is at {desktop.outer_frame(window)}")

    def wait_for_overlay(self, target):
        """The program samples a drag on a timer: like a hand, the pointer never stays
        quite still, and it wiggles about the target, by more than the few pixels a
        window must move, until the overlay shows."""
        x, y = target
        positions = itertools.cycle([(x + 2, y + 2), (x, y)])

        def shown():
            desktop.xdotool("mousemove", *next(positions))
            return WIDE in shown_panels(desktop)

        wait_until(shown, "the overlay over the display while dragging with Shift")


if __name__ == "__main__":
    unittest.main()
