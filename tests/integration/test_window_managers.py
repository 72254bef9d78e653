"""Windows placed by the shortcuts and commands under several window managers.

Each window manager runs on its own private desktop: one ultrawide monitor (3840 x
1080, so it has the default layout). Expected frames are worked out here from the
layout on disk, the gap and the visible part of the monitor, independently of the
program. A frame is what a user sees: the window manager's decorations included, the
invisible shadow of a header-bar window left out (Desktop.outer_frame).
"""

import unittest

from desktop import Desktop, expect_frame, start_tessadex, stop_tessadex, ultrawide_layout, wait_until, zone_frame

WIDTH, HEIGHT = 3840, 1080
FULL = ((0, 0), (1, 1))


class OnItsOwnDesktop:
    """A private desktop under one window manager, which a subclass names."""

    window_manager = None

    @classmethod
    def setUpClass(cls):
        cls.desktop = Desktop(WIDTH, HEIGHT, [("WIDE", 0, 0, WIDTH, HEIGHT, "screen")],
                              window_manager=cls.window_manager)
        cls.program = None
        try:
            cls.program = start_tessadex(cls.desktop)
        except BaseException:
            cls.desktop.stop()
            raise
        config = cls.program.config()
        layout = ultrawide_layout(config)
        cls.zones = [zone["rect"] for zone in layout["zones"]]
        cls.gap = config["gap"]

    @classmethod
    def tearDownClass(cls):
        stop_tessadex(cls.desktop, cls.program)

    def visible(self):
        """The part of the monitor windows may use: the whole monitor, less what the
        window manager keeps for its own panels."""
        return self.desktop.work_area() or (0, 0, WIDTH, HEIGHT)

    def expected(self, target):
        unit = FULL if target is FULL else self.zones[target - 1]
        return zone_frame(unit, self.visible(), self.gap, HEIGHT)

    def place(self, window, keys, target):
        self.desktop.activate(window)
        self.desktop.key(keys)
        expect_frame(self.desktop, window, self.expected(target))


class UnderWindowManager(OnItsOwnDesktop):
    """The shortcuts under one window manager. A subclass names it and the windows
    to move: rows of (name, make window, keys, zone number or FULL)."""

    def test_shortcuts_place_windows(self):
        for name, make_window, keys, target in self.rows():
            with self.subTest(name):
                self.place(make_window(self.desktop), keys, target)

    def test_a_full_screen_window_leaves_full_screen_for_its_zone(self):
        moves = (("by command", self.move_to_zone_2), ("by shortcut", lambda: self.desktop.key("ctrl+alt+2")))
        for name, move in moves:
            with self.subTest(name):
                window = self.desktop.xterm(f"full screen, moved {name}", 200, 200, full_screen=True)
                try:
                    self.desktop.activate(window)
                    move()
                    expect_frame(self.desktop, window, self.expected(2))
                    self.assertNotIn("_NET_WM_STATE_FULLSCREEN", self.desktop.window_states(window))
                finally:
                    # A window left full screen would cover those of the next tests.
                    self.desktop.run("xdotool", "windowkill", str(window))

    def maximised_header_bar_window_is_released_and_moved(self, title):
        """A header-bar window maximised by a double click on its header bar, then
        Ctrl+Alt+3: what the user sees of it fills the zone once its shadow is back."""
        window = self.desktop.gtk_window(title)
        x, y, w, h = self.desktop.outer_frame(window)
        self.desktop.double_click(x + w // 2, y + 10)  # on the header bar: GTK asks to maximise
        wait_until(lambda: "MAXIMIZED_HORZ" in self.desktop.window_states(window), "the window to be maximised")
        self.place(window, "ctrl+alt+3", 3)
        self.assertNotIn("MAXIMIZED", self.desktop.window_states(window))
        # Released, the window draws its shadow again, which may come after the move.
        wait_until(lambda: any(self.desktop.cardinals(window, "_GTK_FRAME_EXTENTS") or ()), "the shadow to return")
        expect_frame(self.desktop, window, self.expected(3))

    def move_to_zone_2(self):
        """`tessadex move 2`, which answers once the window is there."""
        result = self.program.command("move", "2")
        self.assertEqual((result.returncode, result.stdout), (0, "moved the focused window to zone 2\n"), result.stderr)


class Openbox(UnderWindowManager, unittest.TestCase):
    window_manager = "openbox"

    def rows(self):
        return [("an xterm to zone 3", lambda d: d.xterm("xterm under openbox", 200, 200), "ctrl+alt+3", 3)]


class SnapAllWithOnlyADialog(OnItsOwnDesktop, unittest.TestCase):
    """Snapping every window leaves dialogs where their application put them, and says
    so when a dialog is all the display holds; a dialog still moves by shortcut."""

    window_manager = "openbox"

    def test_the_dialog_stays_and_the_answer_says_why(self):
        dialog = self.desktop.gtk_window("a dialog", header_bar=False, dialog=True)
        self.desktop.activate(dialog)
        before = self.desktop.outer_frame(dialog)
        result = self.program.command("snap-all")
        self.assertEqual((result.returncode, result.stdout, result.stderr),
                         (1, "", "tessadex: no window to act on: dialogs are left where they are\n"))
        self.program.sync()
        self.assertEqual(self.desktop.outer_frame(dialog), before)
        self.place(dialog, "ctrl+alt+2", 2)


class Xfwm4(UnderWindowManager, unittest.TestCase):
    # xfwm4 writes _NET_ACTIVE_WINDOW with a second item.
    window_manager = "xfwm4"

    def rows(self):
        return [
            ("an xterm to zone 1", lambda d: d.xterm("xterm under xfwm4", 200, 200), "ctrl+alt+1", 1),
            ("a GTK window to the whole monitor", lambda d: d.gtk_window("GTK under xfwm4", header_bar=False),
             "ctrl+alt+Return", FULL),
        ]


class Xfwm4Compositing(UnderWindowManager, unittest.TestCase):
    # Composited, header-bar windows draw their own shadow.
    window_manager = "xfwm4 compositing"

    def rows(self):
        return [("a header-bar window to zone 2", lambda d: d.gtk_window("header bar under xfwm4"), "ctrl+alt+2", 2)]

    def test_a_maximised_header_bar_window_is_released_and_moved(self):
        self.maximised_header_bar_window_is_released_and_moved("maximised under xfwm4")


class Metacity(UnderWindowManager, unittest.TestCase):
    # A compositing window manager: header-bar windows draw their own shadow.
    window_manager = "metacity"

    def rows(self):
        return [
            ("an xterm to zone 1", lambda d: d.xterm("xterm under metacity", 200, 200), "ctrl+alt+1", 1),
            ("a header-bar window to zone 2", lambda d: d.gtk_window("header bar under metacity"),
             "ctrl+alt+2", 2),
            ("a header-bar window to the whole monitor", lambda d: d.gtk_window("filling under metacity"),
             "ctrl+alt+Return", FULL),
        ]

    def test_a_maximised_header_bar_window_is_released_and_moved(self):
        self.maximised_header_bar_window_is_released_and_moved("maximised under metacity")


class IceWM(UnderWindowManager, unittest.TestCase):
    # Its taskbar at the bottom shows only in _NET_WORKAREA.
    window_manager = "icewm"

    def rows(self):
        return [
            ("an xterm to the whole monitor, above the taskbar", lambda d: d.xterm("xterm under icewm", 200, 200),
             "ctrl+alt+Return", FULL),
            ("an xterm to zone 1, above the taskbar", lambda d: d.xterm("zone under icewm", 200, 200),
             "ctrl+alt+1", 1),
        ]

    def test_the_taskbar_is_kept_free(self):
        self.assertLess(self.visible()[3], HEIGHT, "icewm shows its taskbar in the work area")


class I3(UnderWindowManager, unittest.TestCase):
    # Floating windows wear a 1 px X border.
    window_manager = "i3"

    def rows(self):
        return [
            ("an xterm to zone 1", lambda d: d.xterm("xterm under i3", 200, 200), "ctrl+alt+1", 1),
            ("an xterm to the whole monitor", lambda d: d.xterm("filling under i3", 200, 200), "ctrl+alt+Return",
             FULL),
        ]

    def test_a_tiled_window_stays_and_the_command_says_so(self):
        # i3 ignores the geometry asked of a tiled window.
        window = self.desktop.xterm("tiled under i3", 200, 200, class_name="Tiled")
        self.desktop.activate(window)
        before = self.desktop.outer_frame(window)
        result = self.program.command("move", "2")
        self.assertEqual((result.returncode, result.stdout), (1, ""))
        self.assertEqual(result.stderr, "tessadex: the window manager did not move the focused window there\n")
        self.assertEqual(self.desktop.outer_frame(window), before)

    def test_floating_windows_have_an_x_border_and_a_title_bar(self):
        window = self.desktop.xterm("bordered under i3", 300, 300)
        self.assertEqual(self.desktop._geometry(window)["Border width"], 1)
        # i3 publishes no frame extents: its frame window, title bar and all, is the frame.
        self.assertNotEqual(self.desktop.top_level(window), window)
        self.assertGreater(self.desktop.inner_frame(window)[1] - self.desktop.outer_frame(window)[1], 10)


if __name__ == "__main__":
    unittest.main()
