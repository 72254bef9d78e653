"""The update component of the real program: "Check for Updates…" in the tray menu
opens its own window. This test build names no signing key, so whatever update
address the environment gives, the window says that checks are not set up and the
program asks the server nothing. (The checks themselves, with a key pair and a feed
served on loopback, are tested in offscreen/update_service_test.cpp.)
"""

import http.server
import threading
import unittest

from desktop import Desktop, Tessadex, wait_until

desktop = Desktop(1920, 1080, [("ONLY", 0, 0, 1920, 1080, "screen")], dock=True)
asked = []


class Feed(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        asked.append(self.path)
        self.send_response(404)
        self.end_headers()

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Feed)


def setUpModule():
    threading.Thread(target=server.serve_forever, daemon=True).start()
    desktop.start()
    desktop.env["TESSADEX_UPDATE_FEED_URL"] = f"http://127.0.0.1:{server.server_address[1]}/feed.json"


def tearDownModule():
    desktop.stop()
    server.shutdown()
    server.server_close()


def update_window():
    for window in desktop.client_windows():
        if desktop.window_title(window) == "Software Update":
            return window
    return None


class Updates(unittest.TestCase):
    def test_check_for_updates_opens_the_update_window_and_an_unsigned_build_asks_nothing(self):
        with Tessadex(desktop) as program:
            program.wait_ready()
            icon = desktop.tray_icon()
            desktop.open_tray_menu(icon)
            # Up from no selection wraps to "Quit Tessadex"; above it is "Check for Updates…".
            desktop.key("Up")
            desktop.key("Up")
            desktop.key("Return")
            program.sync()
            window = wait_until(update_window, "the Software Update window")
            self.assertIn("no update address and key", program.log())
            program.sync()
            self.assertEqual(asked, [], "a build without a key checks nothing")
            self.assertIsNotNone(window)
            self.assertEqual(program.terminate(), 0)


if __name__ == "__main__":
    unittest.main()
