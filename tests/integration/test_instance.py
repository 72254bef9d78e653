"""One program per display, and its local socket under hostile peers.

A second start must never run a second copy beside the first, whatever is left at
the socket's path, however many connections a peer holds, and a runtime folder
others can reach is not used. The socket serves one request per connection, of
limited length, answered within a deadline; other users are refused unread; a
flood or a silent peer never stops the program from moving windows.
"""

import fcntl
import glob
import json
import os
import re
import resource
import select
import shutil
import socket
import subprocess
import unittest

from desktop import (ACTION_TIMEOUT, BINARY, START_TIMEOUT, Desktop, Tessadex, expect_frame, ultrawide_layout,
                     wait_until, zone_frame)

WIDTH, HEIGHT = 3840, 1080
# The program serves this many connections at once; any beyond are closed unread.
CONNECTION_LIMIT = 16
NOBODY = 65534

desktop = Desktop(WIDTH, HEIGHT, [("MAIN", 0, 0, WIDTH, HEIGHT, "screen")])


def setUpModule():
    desktop.start()


def tearDownModule():
    desktop.stop()


def start_program():
    program = Tessadex(desktop)
    program.wait_ready()
    return program


def start_again():
    """A second start on the same display, run to its end."""
    return subprocess.run([BINARY], env=desktop.env, capture_output=True, text=True, timeout=START_TIMEOUT)


def connect(path):
    connection = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    # Blocking, so that a full queue of connections waiting to be accepted delays it
    # instead of failing it.
    connection.connect(path)
    connection.settimeout(ACTION_TIMEOUT)
    return connection


def rest_of(connection):
    """All the peer sends until it ends the connection."""
    received = b""
    try:
        while chunk := connection.recv(4096):
            received += chunk
    except ConnectionResetError:  # it ended without reading all we sent
        pass
    return received


def answer_to(path, request):
    with connect(path) as connection:
        try:
            connection.sendall(request)
        except (BrokenPipeError, ConnectionResetError):  # it stopped reading: the answer waits
            pass
        return rest_of(connection)


def runtime_file(ending):
    """The program's socket or lock in the runtime folder, as it names them for the display."""
    display = re.sub(r"[^A-Za-z0-9:._-]", "_", desktop.display)
    return os.path.join(desktop.env["XDG_RUNTIME_DIR"], f"tessadex-{display}.{ending}")


def holds_a_lock(pid):
    """Whether the process holds a flock, as the kernel lists it."""
    with open("/proc/locks") as f:
        return any(line.split()[1:5] == ["FLOCK", "ADVISORY", "WRITE", str(pid)] for line in f)


class OneCopy(unittest.TestCase):
    def tearDown(self):
        for left in glob.glob(os.path.join(desktop.env["XDG_RUNTIME_DIR"], "tessadex-*")):
            shutil.rmtree(left) if os.path.isdir(left) and not os.path.islink(left) else os.unlink(left)

    def test_a_lock_held_by_a_program_that_does_not_answer_ends_a_second_start(self):
        # A program that holds the lock but never listens.
        with open(runtime_file("lock"), "w") as lock:
            fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
            second = start_again()
        self.assertEqual(second.returncode, 1, second.stdout)
        self.assertIn("already running on this display, but it does not answer", second.stderr)

    def test_anything_at_the_socket_path_never_lets_a_second_copy_run(self):
        def empty_folder(path):
            os.mkdir(path)

        def folder_with_a_file(path):
            os.mkdir(path)
            open(os.path.join(path, "kept"), "w").close()

        # An empty folder is taken away and listened at. One holding a file is kept,
        # and the program, which could not be reached there, says so and ends.
        with self.subTest("an empty folder"):
            empty_folder(runtime_file("socket"))
            with Tessadex(desktop) as program:
                wait_until(lambda: holds_a_lock(program.process.pid), "the program to take its lock", START_TIMEOUT)
                second = start_again()
                self.assertEqual(second.returncode, 0, second.stderr)
                self.assertIn("already running", second.stdout)
                self.assertIsNone(program.process.poll(), "the first still runs")
                self.assertEqual(program.log().count("launched; permission:"), 1, "only the first launched")
                self.assertEqual(program.terminate(), 0)
            shutil.rmtree(runtime_file("socket"), ignore_errors=True)
        with self.subTest("a folder with a file"):
            folder_with_a_file(runtime_file("socket"))
            first = start_again()
            self.assertEqual(first.returncode, 1, first.stdout)
            self.assertIn("cannot listen for commands", first.stderr)
            self.assertIn(runtime_file("socket"), first.stderr)
            self.assertTrue(os.path.isfile(os.path.join(runtime_file("socket"), "kept")), "nothing of it removed")
            shutil.rmtree(runtime_file("socket"), ignore_errors=True)

    @unittest.skipUnless(os.getuid() == 0, "only root can make a folder of another user")
    def test_a_shared_folder_taken_by_another_user_still_keeps_one_copy(self):
        """Without a private runtime folder, another user who made /tmp/tessadex-<uid>
        first cannot make the program run unguarded: it keeps its lock and socket in
        the user's own home, where every start and command finds them."""
        shared = f"/tmp/tessadex-{os.getuid()}"
        kept = shared + f".kept-{os.getpid()}"
        if os.path.lexists(shared):
            os.rename(shared, kept)
        private = desktop.env["XDG_RUNTIME_DIR"]
        home_folder = os.path.join(desktop.env["HOME"], ".cache", "tessadex",
                                   "tessadex-" + re.sub(r"[^A-Za-z0-9:._-]", "_", socket.gethostname()))
        try:
            os.mkdir(shared, 0o700)
            os.chown(shared, NOBODY, -1)
            desktop.env["XDG_RUNTIME_DIR"] = ""  # unset, as far as the program is concerned
            with Tessadex(desktop) as program:
                program.socket_folder = home_folder
                program.wait_ready()
                for _ in range(2):
                    again = start_again()
                    self.assertEqual(again.returncode, 0, again.stderr)
                    self.assertIn("already running", again.stdout)
                self.assertEqual(program.log().count("launched; permission:"), 1, "only the first launched")
                status = program.command("status")
                self.assertEqual(status.returncode, 0, status.stderr)
                self.assertEqual(os.listdir(shared), [], "nothing in the folder another user owns")
                self.assertEqual(program.terminate(), 0)
        finally:
            desktop.env["XDG_RUNTIME_DIR"] = private
            shutil.rmtree(shared, ignore_errors=True)
            if os.path.lexists(kept):
                os.rename(kept, shared)

    def test_a_runtime_folder_others_can_reach_is_not_used(self):
        cases = [("open to others (0755)", 0o755, os.getuid())]
        if os.getuid() == 0:
            cases.append(("owned by another user", 0o700, NOBODY))
        fallback = f"/tmp/tessadex-{os.getuid()}"
        private = desktop.env["XDG_RUNTIME_DIR"]
        for what, mode, owner in cases:
            with self.subTest(what):
                shared = os.path.join(desktop.folder, "shared-runtime")
                os.mkdir(shared)
                os.chmod(shared, mode)
                os.chown(shared, owner, -1)
                desktop.env["XDG_RUNTIME_DIR"] = shared
                try:
                    with Tessadex(desktop) as program:
                        program.socket_folder = fallback
                        program.wait_ready()
                        self.assertEqual(os.listdir(shared), [], "nothing of the program in the shared folder")
                        self.assertTrue(os.path.exists(program.socket_path))
                        self.assertEqual(os.stat(program.socket_path).st_mode & 0o777, 0o600)
                        second = start_again()
                        self.assertEqual(second.returncode, 0, second.stderr)
                        self.assertIn("already running", second.stdout)
                        self.assertEqual(program.terminate(), 0)
                finally:
                    desktop.env["XDG_RUNTIME_DIR"] = private
                    shutil.rmtree(shared)


class HostilePeers(unittest.TestCase):
    def setUp(self):
        self.program = start_program()

    def tearDown(self):
        self.assertEqual(self.program.terminate(), 0)
        self.program.__exit__()

    def test_a_request_of_a_megabyte_gets_an_error_and_the_program_goes_on(self):
        self.assertTrue(answer_to(self.program.socket_path, b"x" * (1 << 20)).startswith(b"error:"))
        self.program.sync()

    def test_malformed_and_unknown_requests_get_an_error_answer(self):
        for request in (b"quit\n", b"re\x00open\n", b"sync\r\n", b"reopen"):
            with self.subTest(request):
                with connect(self.program.socket_path) as connection:
                    connection.sendall(request)
                    connection.shutdown(socket.SHUT_WR)
                    self.assertTrue(rest_of(connection).startswith(b"error:"))
        self.program.sync()

    def test_a_silent_connection_blocks_nothing_and_is_answered_at_its_deadline(self):
        with connect(self.program.socket_path) as silent:
            self.program.sync()
            self.assertEqual(rest_of(silent), b"error: no request in time\n")

    def test_another_users_connection_is_refused_before_it_is_read(self):
        if os.getuid() != 0:
            self.skipTest("needs root to connect as another user")
        # A peer that may pass the folder's permissions, as only root could, but runs
        # as another user; run as this user first, it shows that it reaches the program.
        # Refused, it may find the connection closed before it has sent its request.
        peer = ("import json, socket, sys\n"
                "c = socket.socket(socket.AF_UNIX)\n"
                "c.settimeout(10)\n"
                "c.connect(sys.argv[1])\n"
                "answer = b''\n"
                "try:\n"
                "    c.sendall(b'sync events\\n')\n"
                "    while chunk := c.recv(64): answer += chunk\n"
                "except (BrokenPipeError, ConnectionResetError): pass\n"
                "print(json.dumps({'connected': True, 'answer': answer.decode()}))\n")
        as_nobody = ["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups",
                     "--inh-caps=+dac_override", "--ambient-caps=+dac_override"]
        for prefix, answer in (([], "synced\n"), (as_nobody, "")):
            result = subprocess.run(prefix + ["python3", "-c", peer, self.program.socket_path], capture_output=True,
                                    text=True, timeout=ACTION_TIMEOUT)
            self.assertEqual(result.returncode, 0, f"{prefix}: {result.stderr}")
            self.assertEqual(json.loads(result.stdout), {"connected": True, "answer": answer}, prefix)
        self.program.sync()

    def test_two_hundred_connections_at_once_leave_the_shortcuts_working(self):
        config = self.program.config()
        zone = ultrawide_layout(config)["zones"][0]["rect"]
        window = desktop.xterm("flooded", 100, 100)
        flood = [connect(self.program.socket_path) for _ in range(200)]
        try:
            desktop.activate(window)
            desktop.key("ctrl+alt+1")
            expect_frame(desktop, window, zone_frame(zone, (0, 0, WIDTH, HEIGHT), config["gap"], HEIGHT))
            # The connections beyond the program's few slots are closed unread; those
            # in the slots get an error once their time for a request is up.
            answers = [rest_of(connection) for connection in flood]
            self.assertEqual(answers.count(b"error: no request in time\n"), CONNECTION_LIMIT)
            self.assertEqual(answers.count(b""), 200 - CONNECTION_LIMIT)
        finally:
            for connection in flood:
                connection.close()
        self.program.sync()

    def test_connections_beyond_the_descriptor_limit_leave_it_listening(self):
        pid = self.program.process.pid
        limit = resource.prlimit(pid, resource.RLIMIT_NOFILE)
        used = {int(fd) for fd in os.listdir(f"/proc/{pid}/fd")}
        # A limit that leaves the program two free descriptors.
        lowered = next(n for n in range(len(used), len(used) + 4096) if n - len(used & set(range(n))) == 2)
        resource.prlimit(pid, resource.RLIMIT_NOFILE, (lowered, limit[1]))
        try:
            flood = [connect(self.program.socket_path) for _ in range(4)]
            # Two take the free descriptors; the two beyond end.
            wait_until(lambda: len(select.select(flood, [], [], 0)[0]) >= 2, "connections beyond the limit to end")
            for connection in flood:
                connection.close()
        finally:
            # The sanitizers need descriptors of their own to check the program's work.
            resource.prlimit(pid, resource.RLIMIT_NOFILE, limit)
        self.program.sync()
        self.assertTrue(os.path.exists(self.program.socket_path))
        second = start_again()
        self.assertEqual(second.returncode, 0, second.stderr)
        self.assertIn("already running", second.stdout)


if __name__ == "__main__":
    unittest.main()
