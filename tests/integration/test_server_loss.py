"""The X server going away while an edit waits for its delayed save."""

import unittest

from desktop import Desktop, Tessadex

desktop = Desktop(3840, 1080, [("LEFT", 0, 0, 1920, 1080, "screen"), ("RIGHT", 1920, 0, 1920, 1080, "none")])


def setUpModule():
    desktop.start()


def tearDownModule():
    desktop.stop()


class ServerLoss(unittest.TestCase):
    def test_the_configuration_is_saved_and_the_program_ends(self):
        with Tessadex(desktop) as program:
            # At launch the connected displays are remembered, an edit whose save waits
            # half a second: the server goes away before that.
            program.wait_ready()
            self.assertEqual(program.config()["knownDisplays"], {},
                             "the delayed save ran already: the machine is too slow for this test")
            desktop.server.kill()
            # Ends on its own, reporting the failure of its session.
            self.assertEqual(program.process.wait(10), 1, program.log())
            self.assertEqual(program.config()["knownDisplays"], {"name:LEFT": "LEFT", "name:RIGHT": "RIGHT"},
                             program.log())


if __name__ == "__main__":
    unittest.main()
