"""Where a Wayland session learns what a window drew: the pictures' difference from the bare
desktop."""
import collections

from ..pixels import close

# How far a pixel may stray and still be the same: mutter dithers its desktop's gradient anew
# with each frame.
SAME = 3


def drawn_box(shot, before, face=None, least=1, ignore=(0, 0, 0, 0)):
    """The box of what differs from `before`, only pixels near the colour `face` when given, in
    rows and columns with at least `least` of them (a stray change elsewhere, such as a pressed
    button, stays out), none inside the box `ignore`. Read on every other row and column, then
    to the pixel at its edges: a window's place comes from this box, and mutter centres one of
    an odd size on an odd row."""
    def changed(x, y):
        if ignore[0] <= x < ignore[2] and ignore[1] <= y < ignore[3]:
            return False
        p = shot.pixel(x, y)
        if face and not close(p, face, 3):
            return False
        return not close(before.pixel(x, y), p, SAME)

    xs, ys = collections.Counter(), collections.Counter()
    for y in range(0, shot.height, 2):
        for x in range(0, shot.width, 2):
            if changed(x, y):
                xs[x] += 1
                ys[y] += 1
    xs = [x for x, n in xs.items() if n >= least]
    ys = [y for y, n in ys.items() if n >= least]
    if not xs or not ys:
        return (0, 0, 0, 0)

    def column(x):
        return 0 <= x < shot.width and sum(changed(x, y) for y in range(0, shot.height, 2)) >= least

    def row(y):
        return 0 <= y < shot.height and sum(changed(x, y) for x in range(0, shot.width, 2)) >= least
    x0, y0, x1, y1 = min(xs), min(ys), max(xs), max(ys)
    return (x0 - column(x0 - 1), y0 - row(y0 - 1), x1 + 1 + column(x1 + 1), y1 + 1 + row(y1 + 1))


def commonest_change(shot, before):
    counts = collections.Counter(shot.pixel(x, y) for y in range(0, shot.height, 2)
                                 for x in range(0, shot.width, 2)
                                 if not close(shot.pixel(x, y), before.pixel(x, y), SAME))
    return counts.most_common(1)[0][0] if counts else (0, 0, 0)
