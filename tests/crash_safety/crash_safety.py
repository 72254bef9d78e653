"""Crash safety of the configuration file.

The real program runs on a private desktop and is killed with SIGKILL at random
moments: while it starts (it reads, rewrites and then saves the displays it found),
while it saves an edit (a new display is remembered and saved half a second later)
and while it saves on the way out after SIGTERM. After every kill the file must be
whole and decode, and hold either its old content or the new one; nothing may be set
aside as unreadable. A kill in the middle of a write may leave a temporary file; the
next start must remove it, so whenever the program has started no temporary file is
left.

The file is made large first (many layouts), so that writes take long enough to be
hit.

    TESSADEX_BINARY=build/test/bin/tessadex python3 tests/crash_safety/crash_safety.py --iterations 300 --seed 7

CI runs a few iterations with a fixed seed; a failure names the seed and iteration.
"""

import argparse
import copy
import json
import os
import random
import signal
import sys
import time
import uuid

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "integration"))

from desktop import START_TIMEOUT, Desktop, Tessadex  # noqa: E402

EXTRA_LAYOUTS = 150
SCENARIOS = ("start", "edit", "terminate")


class Failure(AssertionError):
    pass


class Run:
    def __init__(self, desktop, rng):
        self.desktop = desktop
        self.rng = rng
        self.folder = os.path.join(desktop.env["XDG_CONFIG_HOME"], "Tessadex")
        self.path = os.path.join(self.folder, "config.json")
        self.display = None
        self.displays_made = 0
        self.start_time = 1.0  # seconds from spawn to ready, measured by the first start
        self.counts = {"kills": 0, "old": 0, "new": 0, "absent": 0, "kills that left temporary files": 0,
                       "temporary files removed by the next start": 0}
        self.by_scenario = {name: 0 for name in SCENARIOS}

    # --- the file ---

    def content(self):
        try:
            with open(self.path, "rb") as f:
                return f.read()
        except FileNotFoundError:
            return None

    def temporary_files(self):
        if not os.path.isdir(self.folder):
            return []
        return sorted(n for n in os.listdir(self.folder) if n.startswith(".config.json."))

    def check_after_kill(self, old):
        """The file is the old one or a whole new one; answers which."""
        now = self.content()
        unreadable = [n for n in os.listdir(self.folder) if n.startswith("config.unreadable-")] \
            if os.path.isdir(self.folder) else []
        if unreadable:
            raise Failure(f"the program found a damaged file and set it aside: {unreadable}")
        if now is None:
            if old is not None:
                raise Failure("the file is gone")
            return "absent"
        try:
            config = json.loads(now)
        except ValueError as error:
            raise Failure(f"the file does not decode ({error}); {len(now)} bytes")
        if now == old:
            return "old"
        if old is not None:
            before = json.loads(old)
            if {k: v for k, v in config.items() if k != "knownDisplays"} != \
                    {k: v for k, v in before.items() if k != "knownDisplays"}:
                raise Failure("the file holds neither the old content nor the old content with the edit")
            if not set(before.get("knownDisplays", {})) <= set(config.get("knownDisplays", {})):
                raise Failure("the new file lost remembered displays")
        return "new"

    # --- the program ---

    def start(self):
        program = Tessadex(self.desktop)
        started = time.monotonic()
        left = self.temporary_files()
        program.wait_ready()
        program.sync()
        self.start_time = max(self.start_time, time.monotonic() - started)
        if self.temporary_files():
            raise Failure(f"temporary files after a start: {self.temporary_files()}")
        self.counts["temporary files removed by the next start"] += len(left)
        return program

    def end(self, program):
        """SIGTERM; a sanitizer build on a busy machine may take a while to exit."""
        program.process.send_signal(signal.SIGTERM)
        status = program.process.wait(START_TIMEOUT)
        program.__exit__()
        if status != 0:
            raise Failure(f"the program ended with {status} on SIGTERM")

    def kill(self, program, old):
        program.process.send_signal(signal.SIGKILL)
        program.process.wait()
        program.__exit__()
        self.counts["kills"] += 1
        self.counts[self.check_after_kill(old)] += 1
        self.counts["kills that left temporary files"] += bool(self.temporary_files())

    def new_display(self):
        """An edit: a display the program has not seen, so it remembers and saves it."""
        if self.display:
            self.desktop.delete_monitor(self.display)
        self.displays_made += 1
        self.display = f"CRASH{self.displays_made}"
        self.desktop.set_monitor(self.display, 1920, 0, 1920, 1080)

    # --- scenarios ---

    def kill_during_start(self):
        old = self.content()
        self.new_display()  # so the start also has an edit to save
        program = Tessadex(self.desktop)
        time.sleep(self.rng.uniform(0, self.start_time + 0.8))
        self.kill(program, old)

    def kill_during_edit(self):
        program = self.start()
        old = self.content()
        self.new_display()
        time.sleep(self.rng.uniform(0.3, 0.9))  # the save follows the edit after 0.5 s
        self.kill(program, old)

    def kill_during_terminate(self):
        program = self.start()
        old = self.content()
        program.process.send_signal(signal.SIGTERM)
        time.sleep(self.rng.uniform(0, 0.05))
        self.kill(program, old)

    # --- the whole run ---

    def prepare(self):
        """A first start writes the file; it is made large, and a clean start rewrites it."""
        self.end(self.start())
        with open(self.path, encoding="utf-8") as f:
            config = json.load(f)
        for n in range(EXTRA_LAYOUTS):
            layout = copy.deepcopy(config["layouts"][n % len(config["layouts"])])
            layout["id"] = str(uuid.UUID(int=self.rng.getrandbits(128))).upper()
            layout["name"] = f"{layout['name']} {n}"
            for zone in layout["zones"]:
                zone["id"] = str(uuid.UUID(int=self.rng.getrandbits(128))).upper()
            config["layouts"].append(layout)
        with open(self.path, "w", encoding="utf-8") as f:
            json.dump(config, f)
        self.end(self.start())

    def iterate(self, iterations):
        scenarios = {"start": self.kill_during_start, "edit": self.kill_during_edit,
                     "terminate": self.kill_during_terminate}
        for i in range(iterations):
            name = self.rng.choice(SCENARIOS)
            self.by_scenario[name] += 1
            try:
                scenarios[name]()
            except Failure as failure:
                raise Failure(f"iteration {i} ({name}): {failure}") from None
        # The last kill may have left temporary files: a clean start removes them.
        program = self.start()
        self.check_after_kill(self.content())
        self.end(program)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--iterations", type=int, default=20)
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()

    desktop = Desktop(3840, 1080, [("LEFT", 0, 0, 1920, 1080, "screen")])
    started = time.monotonic()
    try:
        desktop.start()
        run = Run(desktop, random.Random(args.seed))
        run.prepare()
        size = len(run.content())
        run.iterate(args.iterations)
    except AssertionError as failure:  # a Failure, or a wait that gave up
        print(f"FAILED with seed {args.seed}: {failure}")
        return 1
    finally:
        desktop.stop()
    print(f"seed {args.seed}, {args.iterations} iterations in {time.monotonic() - started:.0f} s, "
          f"file of {size} bytes")
    print("kills by scenario: " + ", ".join(f"{k} {v}" for k, v in run.by_scenario.items()))
    print("after the kills: " + ", ".join(f"{k} {v}" for k, v in run.counts.items()))
    print("every file whole, decodable, old or new; no temporary file survived a start")
    return 0


if __name__ == "__main__":
    sys.exit(main())
