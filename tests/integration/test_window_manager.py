"""A start before any window manager runs: nothing can be moved until one starts,
and then everything works without a restart."""

import os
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

    def test_asking_for_the_permission_opens_nothing(self):
        # Here a running window manager is the permission: no settings page grants it,
        # so asking opens no location. A stand-in xdg-open records any attempt.
        bin_folder = os.path.join(desktop.folder, "stand-in-bin")
        os.makedirs(bin_folder, exist_ok=True)
        opened = os.path.join(desktop.folder, "opened")
        stand_in = os.path.join(bin_folder, "xdg-open")
        with open(stand_in, "w", encoding="utf-8") as script:
            script.write(f"#!/bin/sh\necho \"$1\" >> '{opened}'\nexit 1\n")
        os.chmod(stand_in, 0o755)
        path = desktop.env["PATH"]
        desktop.env["PATH"] = bin_folder + ":" + path
        try:
            with Tessadex(desktop) as program:
                program.wait_ready()  # the launch asks for the permission: none is granted
                program.sync()
                self.assertIn("permission: false", program.log())
                if os.path.exists(opened):
                    with open(opened, encoding="utf-8") as record:
                        self.fail("opened " + record.read())
                self.assertEqual(program.terminate(), 0)
        finally:
            desktop.env["PATH"] = path


if __name__ == "__main__":
    unittest.main()
