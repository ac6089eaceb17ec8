"""Screenshots read as pixels."""
import re
import subprocess


class Shot:
    """A screenshot as RGB rows, read through ImageMagick's binary PPM, 8 bits a channel
    (ImageMagick 7 writes a picture of one or two colours, a bare black desktop, in fewer).
    Where nothing is drawn yet (weston's first frame is transparent) it reads black, not PPM's
    white."""

    def __init__(self, path):
        data = subprocess.run(["convert", path, "-background", "black", "-alpha", "remove",
                               "-depth", "8", "ppm:-"], capture_output=True, check=True).stdout
        header = re.match(rb"P6\s+(\d+)\s+(\d+)\s+255\s", data)
        assert header, data[:20]
        self.path = path
        self.width, self.height = int(header[1]), int(header[2])
        self.pixels = data[header.end():]

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.pixels[i:i + 3])

    def count(self, box, wanted, tolerance=None):
        """Pixels of `box` close to the colour `wanted`, or passing `wanted` when it is a test."""
        test = wanted if callable(wanted) else (lambda p: close(p, wanted, tolerance))
        x0, y0, x1, y1 = box
        return sum(1 for y in range(max(0, y0), min(self.height, y1))
                   for x in range(max(0, x0), min(self.width, x1)) if test(self.pixel(x, y)))

    def differing(self, box, other):
        """How many pixels of `box` differ from `other`'s, read from its top left."""
        x0, y0, x1, y1 = box
        return sum(1 for y in range(y0, y1) for x in range(x0, x1)
                   if self.pixel(x, y) != other.pixel(x - x0, y - y0))

    def bounds(self, box, wanted, tolerance):
        """The smallest box (x0, y0, x1, y1) holding every `wanted` pixel of `box`."""
        x0, y0, x1, y1 = box
        xs, ys = [], []
        for y in range(max(0, y0), min(self.height, y1)):
            for x in range(max(0, x0), min(self.width, x1)):
                if close(self.pixel(x, y), wanted, tolerance):
                    xs.append(x)
                    ys.append(y)
        return (min(xs), min(ys), max(xs) + 1, max(ys) + 1) if xs else (0, 0, 0, 0)

    def runs(self, x, y0, y1, wanted, tolerance=None):
        """The vertical runs [(start, end)] along column x of `wanted` (a colour or a test)."""
        test = wanted if callable(wanted) else (lambda p: close(p, wanted, tolerance))
        found, start = [], None
        for y in range(y0, y1):
            hit = test(self.pixel(x, y))
            if hit and start is None:
                start = y
            elif not hit and start is not None:
                found.append((start, y))
                start = None
        if start is not None:
            found.append((start, y1))
        return found


def close(a, b, tolerance):
    return max(abs(p - q) for p, q in zip(a, b)) <= tolerance


def colour(text):
    return tuple(int(text[i:i + 2], 16) for i in (1, 3, 5))


def screenshot(env, path, window="root"):
    """The screen as shown, or with `window` (an X window id) what that window holds: under a
    compositor its own image, whatever the screen shows of it."""
    subprocess.run(["import", "-window", window, path], env=env, check=True, timeout=30)
    print(f"screenshot: {path}")
    return Shot(path)


def crop(path, geometry):
    """Cuts the screenshot at `path` down to the window at `geometry`, in place: a README image."""
    x, y, w, h = geometry[:4]
    subprocess.run(["convert", path, "-crop", f"{w}x{h}+{x}+{y}", "+repage", path],
                   check=True, timeout=30)

