#!/usr/bin/env python3
"""A slow zoom over a zone plate does not shimmer.

A 4000x3000 zone plate (rings whose frequency climbs to the picture's own
limit at its corners) zoomed into at 1920x1080: every frame drawn by
qel-render must stay within 35 dB (PSNR) of the same window resized from the
whole picture by Pillow's LANCZOS filter. A frame sampled without
prefiltering aliases the fine rings into coarse false ones, far below that.

    motion_zone_plate.py QEL_RENDER SCRATCH_DIR
"""
import math
import os
import subprocess
import sys
import tempfile

from PIL import Image, ImageChops, ImageMath, ImageStat

W, H, OW, OH = 4000, 3000, 1920, 1080
ZOOM, HOLD, CHANGE, FPS = 1.15, 1.0, 0.1, 10


def zone_plate():
    # cos(k r^2) = cos(kx^2) cos(ky^2) - sin(kx^2) sin(ky^2): four images of
    # one row or column each, spread over the picture, make it in a moment.
    k = 0.5 * math.pi / math.hypot(W / 2, H / 2)

    def line(n, f, across):
        img = Image.new("F", (n, 1) if across else (1, n))
        img.putdata([f(k * (i + 0.5 - n / 2) ** 2) for i in range(n)])
        return img.resize((W, H), Image.NEAREST)

    a, b = line(W, math.cos, True), line(H, math.cos, False)
    c, d = line(W, math.sin, True), line(H, math.sin, False)
    plate = ImageMath.eval("128 + 100 * (a * b - c * d)", a=a, b=b, c=c, d=d)
    return plate.convert("L").convert("RGB")


def psnr(x, y):
    stat = ImageStat.Stat(ImageChops.difference(x, y))
    # ImageStat's sum2 is per channel: the mean squared error over R, G, B.
    mse = sum(stat.sum2) / (3 * x.width * x.height)
    return 99.0 if mse == 0 else 10 * math.log10(255 * 255 / mse)


def main():
    render, scratch = sys.argv[1], sys.argv[2]
    os.makedirs(scratch, exist_ok=True)
    with tempfile.TemporaryDirectory(dir=scratch) as work:
        source = zone_plate()
        path = os.path.join(work, "plate.png")
        source.save(path, compress_level=1)
        # A show of the plate twice: the first is on screen for
        # (HOLD + CHANGE) x FPS frames, zooming in over all of them.
        shown = round((HOLD + CHANGE) * FPS)
        total = round((2 * HOLD + CHANGE) * FPS)
        worst = 99.0
        for frame in (0, 4, 9):  # within the first picture's hold
            out = os.path.join(work, "frame%d.png" % frame)
            subprocess.run([render, path, path, "--size", "%dx%d" % (OW, OH), "--fit", "cover", "--motion", "in",
                            "--zoom", str(ZOOM), "--hold", str(HOLD), "--transition", str(CHANGE), "--fps", str(FPS),
                            "--at", repr(frame / (total - 1)), "-q", "-o", out], check=True)
            # The move's window: the covering window (4000x2250 about the
            # centre) a zoom of ZOOM^t smaller at t = frame / (shown - 1).
            scale = ZOOM ** (-frame / (shown - 1))
            w, h = W * scale, W * OH / OW * scale
            box = (W / 2 - w / 2, H / 2 - h / 2, W / 2 + w / 2, H / 2 + h / 2)
            expected = source.resize((OW, OH), Image.LANCZOS, box=box)
            got = Image.open(out).convert("RGB")
            db = psnr(got, expected)
            print("frame %d: %.2f dB against LANCZOS" % (frame, db))
            worst = min(worst, db)
        if worst < 35:
            print("FAIL: a frame is %.2f dB from the filtered window (at least 35 wanted)" % worst)
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
