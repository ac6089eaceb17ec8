"""What the panels draw that several tests read."""
from .pixels import colour

GRAY, GREEN, CYAN = colour("#8E8E93"), colour("#34C759"), colour("#32ADE6")


def faces(shot, x, y):
    """The eight button faces as vertical runs down the column's left part."""
    return [r for r in shot.runs(x + 30, y, y + 500, GRAY, 14) + shot.runs(x + 30, y, y + 500, GREEN, 14)
            + shot.runs(x + 30, y, y + 500, CYAN, 14) if r[1] - r[0] >= 20]
