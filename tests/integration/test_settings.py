"""The settings window of the real program: opened from the tray menu or by starting
the program again, a window of its own in the taskbar while it shows, closed by its
shortcut or the window manager, written to disk on closing, and the same window
each time it opens.

The tabs inside are drawn, not exposed to other clients; their order and labels are
checked on Qt's offscreen platform.
"""

import glob
import os
import subprocess
import unittest

from desktop import BINARY, START_TIMEOUT, Desktop, Tessadex, wait_until

desktop = Desktop(1920, 1080, [("MAIN", 0, 0, 1920, 1080, "screen")], dock=True)


def setUpModule():
    desktop.start()


def tearDownModule():
    desktop.stop()


def file_version(path):
    """What tells one writing of a file from the next: it is replaced, not edited."""
    info = os.stat(path)
    return info.st_ino, info.st_mtime_ns


class SettingsWindow(unittest.TestCase):
    def start(self):
        program = Tessadex(desktop)
        self.addCleanup(program.__exit__)
        program.wait_ready()
        return program

    def expect_front_in_taskbar(self, window):
        self.assertNotIn("_NET_WM_STATE_SKIP_TASKBAR", desktop.window_states(window))
        self.assertIn("_NET_WM_WINDOW_TYPE_NORMAL", desktop.run("xprop", "-id", str(window), "_NET_WM_WINDOW_TYPE"))
        wait_until(lambda: desktop.active_window() == window, "the settings window to have the focus")

    def close_and_expect_saved(self, program, window, keys):
        before = file_version(program.config_path)
        desktop.key(keys)
        wait_until(lambda: window not in desktop.client_windows(), f"{keys} to close the window")
        self.assertNotIn(window, desktop.visible_windows_of_class("Tessadex"))
        wait_until(lambda: file_version(program.config_path) != before, "the configuration to be written")
        self.assertIsNotNone(program.config())

    def test_the_tray_opens_a_taskbar_window_that_closes_and_comes_back_the_same(self):
        program = self.start()
        icon = desktop.tray_icon()
        window = desktop.choose_settings(icon)
        self.expect_front_in_taskbar(window)
        _, _, width, height = desktop.inner_frame(window)
        self.assertEqual(width, 900)
        self.assertEqual(height, 600)
        # Moved by the user: it comes back where it was left.
        desktop.run("xdotool", "windowmove", "--sync", str(window), "200", "150")
        moved = wait_until(lambda: (lambda f: f if f[:2] != (0, 0) else None)(desktop.outer_frame(window)),
                           "the window to move")

        self.close_and_expect_saved(program, window, "ctrl+w")

        self.assertEqual(desktop.choose_settings(icon), window, "the same window, not a new one")
        self.expect_front_in_taskbar(window)
        self.assertEqual(desktop.outer_frame(window), moved)

        # The window manager's close (Alt+F4 in openbox) closes it the same way.
        self.close_and_expect_saved(program, window, "alt+F4")
        self.assertEqual(program.terminate(), 0)

    def test_starting_again_opens_the_settings_window_of_the_running_program(self):
        program = self.start()
        second = subprocess.run([BINARY], env=desktop.env, capture_output=True, text=True, timeout=START_TIMEOUT)
        self.assertEqual(second.returncode, 0, second.stderr)
        self.assertEqual(len(second.stdout.splitlines()), 1, second.stdout)
        self.assertIn("already running", second.stdout)

        window = wait_until(desktop.settings_window, "the running program's settings window")
        self.expect_front_in_taskbar(window)
        self.assertEqual(program.log().count("launched; permission:"), 1, "only the first program launched")
        self.assertEqual(program.terminate(), 0)

    def test_a_socket_left_by_a_crashed_program_does_not_block_the_next(self):
        crashed = self.start()
        crashed.process.kill()
        crashed.process.wait()
        left = glob.glob(os.path.join(desktop.env["XDG_RUNTIME_DIR"], "tessadex-*.socket"))
        self.assertEqual(len(left), 1, "the crashed program's socket is still there")

        program = self.start()
        self.assertEqual(program.process.poll(), None)
        self.assertEqual(program.terminate(), 0)
        self.assertEqual(glob.glob(os.path.join(desktop.env["XDG_RUNTIME_DIR"], "tessadex-*.socket")), [],
                         "a clean exit removes the socket")


if __name__ == "__main__":
    unittest.main()
