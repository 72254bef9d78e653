"""The program's panels as the X server shows them: override-redirect windows (the
drag overlay, the share border), which no window manager frames or lists."""

import re
import subprocess

from desktop import ACTION_TIMEOUT


def shown_panels(desktop):
    """The frames (x, y, width, height) of the program's mapped override-redirect windows."""
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--class", "Tessadex"], env=desktop.env,
                           capture_output=True, text=True, timeout=ACTION_TIMEOUT).stdout.split()
    frames = []
    for window in found:
        info = desktop.run("xwininfo", "-id", window)
        if not re.search(r"Override Redirect State:\s+yes", info):
            continue
        frames.append(tuple(int(re.search(rf"{key}:\s+(-?\d+)", info).group(1))
                            for key in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height")))
    return frames
