"""Dragging a window by its title bar with Shift held, as a user of openbox does it."""

import itertools

from desktop import wait_until
from panels import shown_panels


def drag_with_shift(desktop, program, window, drop, display, while_shown=None):
    """Presses on the title bar, moves a little, presses Shift, moves to the drop point
    (x, y) with the overlay showing over the display (x, y, width, height), calls
    while_shown() there when given, and releases the button, then Shift."""
    x, y = drop
    left, top, width, _ = desktop.outer_frame(window)
    title_bar = desktop.cardinals(window, "_NET_FRAME_EXTENTS")[2]
    desktop.xdotool("mousemove", left + width // 2, top + title_bar // 2, "mousedown", "1")
    try:
        # Openbox starts the move once the pointer has gone a few pixels and moves
        # the window at the motions after that; on a busy machine the start can
        # come after the last of them, so the pointer goes on until the window follows.
        steps = itertools.chain([1, 2, 3], itertools.cycle([4, 3]))

        def window_follows():
            step = next(steps)
            desktop.xdotool("mousemove", left + width // 2 - 10 * step, top + title_bar // 2 + 5 * step)
            return desktop.outer_frame(window)[:2] != (left, top)

        wait_until(window_follows, "openbox to move the window")
        desktop.xdotool("keydown", "shift")
        # The program compares the window's frame at each movement with the frame
        # it saw first with Shift held, and openbox moves the window a moment
        # after the pointer: like a hand, the pointer never stays quite still.
        # It wiggles by more than the few pixels a move must cover, so a program
        # that sees Shift late on a busy machine, when the window is already
        # under the target, still sees it move.
        positions = itertools.cycle([(x + 2, y + 2), (x, y)])

        def overlay_shown():
            desktop.xdotool("mousemove", *next(positions))
            program.sync(delayed_work=False)
            return display in shown_panels(desktop)

        wait_until(overlay_shown, "the overlay over the display while dragging")
        # The drop goes where the program last saw the pointer.
        desktop.xdotool("mousemove", x, y)
        program.sync(delayed_work=False)
        if while_shown:
            while_shown()
        desktop.xdotool("mouseup", "1")
        # The program reads Shift when it handles the release, not as it was at
        # the release: Shift stays down until the drop has been handled.
        program.sync()
    finally:
        desktop.xdotool("mouseup", "1", "keyup", "shift")

