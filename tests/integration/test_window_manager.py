"""A start before any window manager runs: nothing can be moved until one starts,
and then everything works without a restart."""

import unittest

from desktop import START_TIMEOUT, Desktop, expect_frame, Tessadex, ultrawide_layout, wait_until, zone_frame

HEIGHT = 1080
desktop = Desktop(3840, HEIGHT, [], window_manager=False)  # one ultrawide monitor, the server's own


def setUpModule():
    desktop.start()


def tearDownModule():
    desktop.stop()


class WindowManagerArrives(unittest.TestCase):
    def test_the_program_waits_for_a_window_manager(self):
        with Tessadex(desktop) as program:
            program.wait_ready()
            desktop.start_window_manager()
            window = desktop.xterm("after the window manager", 500, 300)
            desktop.activate(window)
            config = program.config()
            layout = ultrawide_layout(config)
            zone = zone_frame(layout["zones"][0]["rect"], (0, 0, 3840, HEIGHT), config["gap"], HEIGHT)

            # The program notices the window manager at its next permission poll; until
            # then the shortcut only beeps.
            def moved_by_the_shortcut():
                desktop.key("ctrl+alt+1")
                program.sync()
                return desktop.outer_frame(window)[:2] == tuple(zone[:2])

            wait_until(moved_by_the_shortcut, "the shortcut to move the window", START_TIMEOUT)
            expect_frame(desktop, window, zone)
            self.assertEqual(program.terminate(), 0)


if __name__ == "__main__":
    unittest.main()
