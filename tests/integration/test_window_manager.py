"""A start before any window manager runs: nothing can be moved until one starts,
and then everything works without a restart."""

import unittest

from desktop import Desktop, Tessadex, expect_frame, zone_frame

HEIGHT = 1080
desktop = Desktop(3840, HEIGHT, [], window_manager=False)  # one ultrawide monitor, the server's own


def setUpModule():
    desktop.start()


def tearDownModule():
    desktop.stop()


class WindowManagerArrives(unittest.TestCase):
    def test_the_program_waits_for_a_window_manager(self):
        with Tessadex(desktop) as program:
            program.wait_for_log("launched; permission: false")
            desktop.start_window_manager()
            program.wait_for_log("permission granted")
            window = desktop.xterm("after the window manager", 500, 300)
            desktop.activate(window)
            desktop.key("ctrl+alt+1")
            config = program.config()
            layout = next(l for l in config["layouts"] if l["id"] == config["defaultUltrawideLayoutID"])
            expect_frame(desktop, window,
                         zone_frame(layout["zones"][0]["rect"], (0, 0, 3840, HEIGHT), config["gap"], HEIGHT))
            self.assertEqual(program.terminate(), 0)


if __name__ == "__main__":
    unittest.main()
