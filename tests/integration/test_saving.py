"""Saving the configuration on the real program: through a linked file, cleaning up
after an interrupted save, and telling the user when saving fails and when it works
again.

Saving is made to fail in ways that hold for root too, where permissions stop no
write: the configuration folder is replaced by a plain file, or the folder's path is
so long that the backup name of an unreadable file exceeds the system's path limit
while config.json itself still fits. Notices are read from a desktop notification
service of our own on a private session bus."""

import json
import os
import select
import shutil
import stat
import subprocess
import tempfile
import time
import unittest

from desktop import HERE, START_TIMEOUT, Desktop, Tessadex, end_process, wait_until

desktop = Desktop(3840, 1080, [("LEFT", 0, 0, 1920, 1080, "screen")])
NOTIFICATION_SERVER = os.path.join(HERE, "notification_server.py")
PATH_MAX = 4096


def setUpModule():
    desktop.start()
    desktop.env["DBUS_SESSION_BUS_ADDRESS"] = desktop._start_session_bus()


def tearDownModule():
    desktop.stop()


def folder_entries(folder):
    return sorted(os.listdir(folder))


class Saving(unittest.TestCase):
    def setUp(self):
        # Each test has its own configuration folder, notices and extra displays.
        self.root = tempfile.mkdtemp(prefix="saving-", dir=desktop.folder)
        self.set_config_home(os.path.join(self.root, "config"))
        self.notice_file = os.path.join(self.root, "notices.jsonl")
        open(self.notice_file, "w").close()
        server = desktop.spawn(["/usr/bin/python3", NOTIFICATION_SERVER, self.notice_file], stdout=subprocess.PIPE)
        ready, _, _ = select.select([server.stdout], [], [], START_TIMEOUT)
        self.assertTrue(ready and server.stdout.readline().strip() == b"ready", "the notification service to start")
        server.stdout.close()
        self.addCleanup(end_process, server)
        self.displays = []
        self.program = None

    def tearDown(self):
        if self.program:
            self.assertEqual(self.program.terminate(), 0)
            self.program.__exit__()
        for name in self.displays:
            desktop.delete_monitor(name)
        shutil.rmtree(self.root, ignore_errors=True)

    def set_config_home(self, path):
        os.makedirs(path, exist_ok=True)
        desktop.env["XDG_CONFIG_HOME"] = path
        self.folder = os.path.join(path, "Tessadex")
        self.config_path = os.path.join(self.folder, "config.json")

    def start(self):
        self.program = Tessadex(desktop)
        self.program.wait_ready()
        self.program.sync()
        return self.program

    def add_display(self, name):
        """An edit the user makes without a window: a new display is remembered."""
        for old in self.displays:
            desktop.delete_monitor(old)
        self.displays = [name]
        desktop.set_monitor(name, 1920, 0, 1920, 1080)
        self.program.sync()

    def notices(self):
        with open(self.notice_file, encoding="utf-8") as f:
            return [json.loads(line) for line in f]

    def wait_for_notices(self, count):
        return wait_until(lambda: len(self.notices()) >= count and self.notices(),
                          lambda: f"{count} notices; so far {self.notices()}; log:\n{self.program.log()}")

    def saved(self, path=None):
        with open(path or self.config_path, encoding="utf-8") as f:
            return json.load(f)

    def test_a_linked_file_is_written_through_its_link_and_keeps_its_mode(self):
        os.makedirs(self.folder)
        dotfiles = os.path.join(self.root, "dotfiles")
        os.makedirs(dotfiles)
        target = os.path.join(dotfiles, "tessadex.json")
        with open(target, "w", encoding="utf-8") as f:
            f.write("{}")
        os.chmod(target, 0o444)
        link = os.path.join("..", "..", "dotfiles", "tessadex.json")
        os.symlink(link, self.config_path)

        self.start()
        self.add_display("EXTRA1")
        self.assertTrue(os.path.islink(self.config_path), "the link stays a link")
        self.assertEqual(os.readlink(self.config_path), link, "to the same file")
        written = self.saved(target)
        self.assertEqual(len(written["layouts"]), 6, "the start's rewrite reached the linked file")
        self.assertIn("name:EXTRA1", written["knownDisplays"], "the edit reached the linked file")
        self.assertEqual(stat.S_IMODE(os.stat(target).st_mode), 0o444, "a read-only file stays read-only")
        self.assertEqual(folder_entries(self.folder), ["config.json"])
        self.assertEqual(folder_entries(dotfiles), ["tessadex.json"], "no temporary file left beside the target")

    def test_stale_temporary_files_of_our_own_are_removed_at_start(self):
        os.makedirs(self.folder)
        with open(self.config_path, "w", encoding="utf-8") as f:
            f.write("{}")
        an_hour = 3600
        stale = [".config.json.AbC123", ".config.json.x0Y9zZ"]
        kept = [".config.json.abc", ".config.json.ABCDEFG", ".config.json.AbC123.bak", ".settings.json.AbC123",
                "notes.txt"]
        for name in stale + kept:
            with open(os.path.join(self.folder, name), "w", encoding="utf-8") as f:
                f.write('{"partial": ')
            os.utime(os.path.join(self.folder, name), (time.time() - an_hour,) * 2)
        # Our pattern, but not older than the program: another writer's, not ours to remove.
        future = os.path.join(self.folder, ".config.json.Fut123")
        open(future, "w").close()
        os.utime(future, (time.time() + an_hour,) * 2)
        os.mkdir(os.path.join(self.folder, ".config.json.Dir123"))

        self.start()
        self.assertEqual(folder_entries(self.folder),
                         sorted(kept + ["config.json", ".config.json.Fut123", ".config.json.Dir123"]))

    def test_a_failed_save_is_told_once_and_so_is_saving_again(self):
        self.start()
        aside = self.folder + ".aside"
        os.rename(self.folder, aside)
        open(self.folder, "w").close()  # a plain file where the folder belongs

        self.add_display("EXTRA1")
        failure = self.wait_for_notices(1)[0]
        self.assertIn(self.config_path, failure["body"], "the notice names the file")
        self.assertRegex(failure["body"], "File exists|Not a directory|not a folder", "and the reason")
        self.add_display("EXTRA2")  # the same cause again: no second notice

        os.remove(self.folder)
        os.rename(aside, self.folder)
        self.add_display("EXTRA3")
        notices = self.wait_for_notices(2)
        self.assertEqual(len(notices), 2, notices)
        self.assertIn("saved again", notices[1]["summary"] + notices[1]["body"])
        self.assertLessEqual({"name:EXTRA1", "name:EXTRA2", "name:EXTRA3"}, set(self.saved()["knownDisplays"]),
                             "no edit made while saving failed is lost")

    def test_an_unreadable_file_that_cannot_be_moved_aside_suspends_saving_and_says_so(self):
        # The folder's path leaves room for config.json and its temporary files, but
        # not for the longer backup name.
        home = os.path.join(self.root, "c")
        length = PATH_MAX - len("/Tessadex/config.json") - 15
        while len(home) < length:
            home = os.path.join(home, "d" * min(200, length - len(home) - 1))
        self.set_config_home(home)
        self.assertLess(len(self.config_path), PATH_MAX)
        os.makedirs(self.folder)
        with open(self.config_path, "w", encoding="utf-8") as f:
            f.write("not json")

        self.start()
        suspended = self.wait_for_notices(1)[0]
        self.assertIn(self.config_path, suspended["body"], "the notice names the file")
        self.assertIn("File name too long", suspended["body"], "and why it could not be moved aside")
        with open(self.config_path, encoding="utf-8") as f:
            self.assertEqual(f.read(), "not json", "the unreadable file is kept as it is")

        os.remove(self.config_path)  # the user deals with the file
        self.add_display("EXTRA1")
        notices = self.wait_for_notices(2)
        self.assertEqual(len(notices), 2, notices)
        self.assertIn("saved again", notices[1]["summary"] + notices[1]["body"])
        self.assertIn("name:EXTRA1", self.saved()["knownDisplays"])


if __name__ == "__main__":
    unittest.main()
