"""The run command's private desktop: started without a display, it runs the program
on its own X server with a window manager, a compositor, a tray and two xterms,
shows a short demonstration and writes four screenshots of the desktop to the folder
it names. On SIGINT it ends every process it started and removes its other files,
keeping the screenshots.

The script runs in a session of its own, with its temporary files in a folder of
this test (TMPDIR) and its output in a file there, which the test reads.
"""

import os
import re
import shutil
import signal
import struct
import subprocess
import tempfile
import unittest

from desktop import BINARY, HERE, LEAK_SUPPRESSIONS, wait_until

SCRIPT = os.path.normpath(os.path.join(HERE, "..", "..", "scripts", "private-desktop.sh"))
SIZE = (5760, 1080)
SHOTS = ("1-shortcut.png", "2-drag-overlay.png", "3-drag-snapped.png", "4-zone-share.png")
LEFT_WIDTH = 3840
# A sanitizer build on a busy machine: the whole demonstration, with its own deadlines.
DEMO_TIMEOUT = 240.0
EXIT_TIMEOUT = 60.0
PROGRAMS = {"Xvfb", "openbox", "trayer", "xterm", "tessadex-app"}
COMPOSITORS = {"picom", "xcompmgr"}


def png_size(path):
    """(width, height) of a complete PNG file, else None."""
    try:
        with open(path, "rb") as f:
            data = f.read()
    except FileNotFoundError:
        return None
    complete = data.startswith(b"\x89PNG\r\n\x1a\n") and data[12:16] == b"IHDR" and data.endswith(
        b"IEND\xaeB`\x82")
    return struct.unpack(">II", data[16:24]) if complete else None


def mean_colour(path, x, y):
    """The mean (r, g, b) of the 16 x 16 pixels at (x, y) of a picture."""
    text = subprocess.run(["convert", path, "-crop", f"16x16+{x}+{y}", "+repage", "-scale", "1x1", "-depth", "8",
                           "txt:-"], capture_output=True, text=True, check=True, timeout=60).stdout
    value = re.search(r"#([0-9A-F]{6})", text).group(1)
    return tuple(int(value[i:i + 2], 16) for i in (0, 2, 4))


def process_table():
    """{pid: (name, parent, start time, session)} of every process now."""
    table = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        name = stat[stat.index("(") + 1:stat.rindex(")")]
        fields = stat[stat.rindex(")") + 2:].split()
        table[int(entry)] = (name, int(fields[1]), fields[19], int(fields[3]))
    return table


def descendants(root):
    """{(pid, start time): name} of the processes below root."""
    table = process_table()
    found, frontier = {}, [root]
    while frontier:
        parent = frontier.pop()
        for pid, (name, ppid, start, _) in table.items():
            if ppid == parent:
                found[(pid, start)] = name
                frontier.append(pid)
    return found


def in_session(session):
    """{pid: name} of the processes of that session now."""
    return {pid: name for pid, (name, _, _, sid) in process_table().items() if sid == session}


class PrivateDesktop(unittest.TestCase):
    def setUp(self):
        if not BINARY or not os.access(BINARY, os.X_OK):
            raise RuntimeError("TESSADEX_BINARY must name the built program")
        self.folder = tempfile.mkdtemp(prefix="tessadex-run-")
        self.addCleanup(shutil.rmtree, self.folder, ignore_errors=True)
        for sub in ("config", "home", "runtime", "tmp"):
            os.mkdir(os.path.join(self.folder, sub), 0o700)
        env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": os.path.join(self.folder, "home"),
            "XDG_CONFIG_HOME": os.path.join(self.folder, "config"),
            "XDG_RUNTIME_DIR": os.path.join(self.folder, "runtime"),
            "TMPDIR": os.path.join(self.folder, "tmp"),
            "LANG": "C.UTF-8",
            "LSAN_OPTIONS": "suppressions=" + LEAK_SUPPRESSIONS,
        }
        for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS"):
            if name in os.environ:
                env[name] = os.environ[name]
        self.output_path = os.path.join(self.folder, "output.txt")
        with open(self.output_path, "wb") as output:
            # Its own session, so that a failed test can find whatever is left of
            # it; SIGINT at its default, which the script's trap needs, whatever
            # this process inherited.
            self.script = subprocess.Popen(
                ["bash", SCRIPT, BINARY], env=env, stdin=subprocess.DEVNULL, stdout=output,
                stderr=subprocess.STDOUT, start_new_session=True,
                preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL))
        self.addCleanup(self.end_leftovers)

    def end_leftovers(self):
        if self.script.poll() is None:
            self.script.send_signal(signal.SIGTERM)
            try:
                self.script.wait(EXIT_TIMEOUT)
            except subprocess.TimeoutExpired:
                pass
        self.script.wait()
        for pid in in_session(self.script.pid):
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass

    def output(self):
        with open(self.output_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def line(self, pattern):
        """The first group of pattern in the output, once it is there."""
        found = wait_until(lambda: re.search(pattern, self.output(), re.MULTILINE),
                           f"{pattern!r} in the output; so far:\n{self.output()}", DEMO_TIMEOUT)
        return found.group(1)

    def test_the_demonstration_leaves_its_screenshots_and_interrupting_ends_everything(self):
        shots = self.line(r"^Screenshots: (\S+)$")
        self.line(r"^(Demo done\.)$")
        self.assertEqual(re.findall(r"^Demo.* failed.*$", self.output(), re.MULTILINE), [], self.output())
        for name in SHOTS:
            self.assertEqual(png_size(os.path.join(shots, name)), SIZE, name)

        # The overlay tints the zone it targets (the right part of the left monitor):
        # its top, above the dragged window, changes; the right monitor does not.
        before, during = (os.path.join(shots, name) for name in SHOTS[:2])
        in_zone, on_right_monitor = (LEFT_WIDTH * 3 // 4 + 80, 80), (SIZE[0] - 200, SIZE[1] - 200)
        tinted = [abs(a - b) for a, b in zip(mean_colour(before, *in_zone), mean_colour(during, *in_zone))]
        self.assertGreater(sum(tinted), 30, "the target zone looks the same with the overlay")
        self.assertEqual(mean_colour(before, *on_right_monitor), mean_colour(during, *on_right_monitor))

        started = descendants(self.script.pid)
        names = set(started.values())
        self.assertTrue(PROGRAMS <= names, f"started: {sorted(names)}")
        self.assertTrue(COMPOSITORS & names, f"no compositor among {sorted(names)}")

        self.script.send_signal(signal.SIGINT)
        self.assertEqual(self.script.wait(EXIT_TIMEOUT), 130)

        def still_running():
            """Those seen above (an xterm's shell leaves the session), and anything else
            left in the script's session."""
            now = process_table()
            return {pid: name for pid, (name, _, start, session) in now.items()
                    if (pid, start) in started or session == self.script.pid}

        try:
            wait_until(lambda: not still_running(), "every process the script started to end")
        except AssertionError:
            self.fail(f"still running: {still_running()}")
        # Only the screenshots stay.
        self.assertEqual(os.listdir(os.path.join(self.folder, "tmp")), [os.path.basename(shots)])
        self.assertEqual(sorted(os.listdir(shots)), list(SHOTS))


if __name__ == "__main__":
    unittest.main()
