"""qel-farm: shows rendered in parts on a Dask cluster and joined where it runs.

    qel-farm trip.txt -o trip.mp4                       one show, in parts, on worker processes here
    qel-farm shows/*.txt -o videos/                     many shows at once, each into the folder
    qel-farm trip.txt -o trip.mp4 --scheduler tcp://render1:8786   on a running cluster

A SHOW is a show file (one picture or clip a line, as qel-render --show reads
it) or a folder, whose pictures and clips play in name order. Each show is cut
into parts on its key frames (qel.plan); every part is rendered by a worker
(qel.show with segment=...), its pictures and clips sent to it as bytes, and
comes back to be joined here with the show's sound (qel.join). The output is
the single pass's: the same frames at the same times.

Exit status: 0 done; 2 bad input (a show, a picture or clip that cannot be
read, named); 1 a failure of the cluster (the scheduler unreachable or gone,
a part that kept killing its workers) or while writing. A failed run leaves
nothing at -o.
"""

from __future__ import annotations

import argparse
import os
import random
import shutil
import sys
import tempfile
import threading
import time
import uuid
from typing import Any, Dict, List, Optional, Sequence, Tuple

import qel

from . import _farm_cluster as cluster
from . import _qel
from ._farm_cluster import Failure
from ._show import MOTIONS



def _arguments(argv: Optional[Sequence[str]]) -> argparse.Namespace:
    p = argparse.ArgumentParser(prog="qel-farm", description="Shows rendered in parts on a Dask cluster.")
    p.add_argument("shows", nargs="+", metavar="SHOW", help="a show file, or a folder of pictures and clips")
    p.add_argument("-o", "--output", required=True,
                   help="the video for one show; a folder (existing, or ending in /) for many")
    p.add_argument("--format", choices=("mp4", "webm", "y4m"), default="mp4", help="of each show in a folder")
    p.add_argument("--scheduler", help="a running cluster's scheduler (tcp://HOST:8786); none: workers here")
    p.add_argument("--workers", type=int, help="worker processes of the cluster here (default: cores / 2)")
    p.add_argument("--parts", type=int, help="parts per show (default: the cluster's workers over the shows)")
    p.add_argument("--shared", metavar="DIR",
                   help="a folder every worker sees at this path: pictures under it are read there, not sent "
                        "(a worker without them fails the run, status 2)")
    p.add_argument("--timeout", type=float, default=30,
                   help="seconds to wait for the scheduler, and for it to come back once lost (default 30)")
    p.add_argument("--quiet", action="store_true", help="no progress bar")
    show = p.add_argument_group("the show, as for qel-render")
    show.add_argument("--hold", type=float)
    show.add_argument("--transition", type=float)
    show.add_argument("-e", "--effects")
    show.add_argument("--seed", type=int, help="the draws of -e random and RandomDot (default: one drawn for the run)")
    show.add_argument("--fit", choices=qel.FITS)
    show.add_argument("--background")
    show.add_argument("--size", help="WxH")
    show.add_argument("--fps", type=float)
    show.add_argument("--quality", type=int)
    show.add_argument("--lossless", action="store_true")
    show.add_argument("--audio", help="a track under each show")
    show.add_argument("--motion", choices=MOTIONS, help="moves of the stills (default none)")
    show.add_argument("--zoom", type=float, help="how far a zoom goes, 1 ... 8 (default 1.15)")
    show.add_argument("--motion-ease", help="the moves' own ease (default linear)")
    return p.parse_args(argv)


def _settings(a: argparse.Namespace) -> Dict[str, Any]:
    s: Dict[str, Any] = {}
    for name in ("hold", "transition", "effects", "seed", "fit", "background", "fps", "quality", "audio", "motion", "zoom",
                 "motion_ease"):
        if getattr(a, name) is not None:
            s[name] = getattr(a, name)
    if a.size:
        try:
            w, h = a.size.lower().split("x")
            s["size"] = (int(w), int(h))
        except ValueError:
            raise Failure(f"--size expects WxH, got '{a.size}'", 2) from None
    if a.lossless:
        s["lossless"] = True
    # Every part must draw what the whole would: one seed for the run.
    s.setdefault("seed", random.randrange(1 << 62))
    return s


def _items(show: str) -> List[Tuple[str, Dict[str, Any]]]:
    if os.path.isdir(show):
        # The folder as qel-render reads it: pictures and clips by their
        # content, in the order of their names (IMG_2 before IMG_10).
        try:
            paths = _qel.folder_items(show)
        except ValueError as why:
            raise Failure(str(why), 2) from None
        if len(paths) < 2:
            raise Failure(f"the folder {show} holds {len(paths)} pictures or clips; a show needs two or more", 2)
        return [(p, {}) for p in paths]
    try:
        return qel.read_show(show)
    except ValueError as why:
        raise Failure(str(why), 2) from None


class Show:
    """One show: its items, its plan and cut, where it goes and its parts as they come back."""

    def __init__(self, path: str, output: str, settings: Dict[str, Any], parts: int) -> None:
        self.path, self.output, self.settings = path, output, settings
        self.items = _items(path)
        try:
            self.plan = qel.plan(self.items, output, split=parts, **settings)
        except ValueError as why:
            raise Failure(f"{path}: {why}", 2) from None
        self.cuts: List[Tuple[int, int]] = self.plan["parts"]
        self.done: Dict[int, bytes] = {}

    def files(self) -> List[str]:
        """Every file the show's parts read: pictures, clips, mask files."""
        out = [p for p, _ in self.items]
        for _, change in self.items:
            mask = change.get("mask")
            if isinstance(mask, str) and os.path.isfile(mask):
                out.append(mask)
        return list(dict.fromkeys(out))

    def needs(self, k: int) -> List[str]:
        """The files part k reads: the items it shows, its lead-in's included, and their changes' masks."""
        first, end = self.cuts[k]
        first -= self.plan["lead_in"]  # its lead-in, if it has one
        out = []
        for (p, change), (a, b) in zip(self.items, self.plan["items"]):
            if a < end and b > first:
                out.append(p)
                mask = change.get("mask")
                if isinstance(mask, str) and os.path.isfile(mask):
                    out.append(mask)
        return list(dict.fromkeys(out))


def _outputs(a: argparse.Namespace) -> List[Tuple[str, str]]:
    """(show, output) pairs: one output file, or one file per show in the folder."""
    folder = a.output.endswith("/") or os.path.isdir(a.output) or len(a.shows) > 1
    if not folder:
        return [(a.shows[0], a.output)]
    if os.path.exists(a.output) and not os.path.isdir(a.output):
        raise Failure(f"-o {a.output} is a file; many shows go into a folder", 2)
    names: Dict[str, str] = {}
    for s in a.shows:
        base = os.path.splitext(os.path.basename(os.path.normpath(s)))[0]
        if base in names:
            raise Failure(f"{s} and {names[base]} would both be written as {base}.{a.format}", 2)
        names[base] = s
    return [(s, os.path.join(a.output, f"{b}.{a.format}")) for b, s in ((b, s) for b, s in names.items())]


def _progress_printer(done: Dict[Tuple[int, int], Tuple[int, int]], quiet: bool) -> threading.Event:
    """A bar on stderr (a terminal only) counting the frames the cluster made; set the event to end it."""
    stop = threading.Event()
    if quiet or not sys.stderr.isatty():
        return stop
    start = time.monotonic()

    def draw() -> None:
        while True:
            counts = list(done.values())
            frames, total = sum(d for d, _ in counts), sum(t for _, t in counts)
            width = 30
            filled = width * frames // max(1, total)
            sys.stderr.write(f"\r[{'#' * filled}{'.' * (width - filled)}] frame {frames} of {total}"
                             f"  {time.monotonic() - start:.0f} s ")
            sys.stderr.flush()
            if stop.wait(0.25):
                sys.stderr.write("\n")
                return

    threading.Thread(target=draw, daemon=True).start()
    return stop


def run(a: argparse.Namespace) -> None:
    settings = _settings(a)
    pairs = _outputs(a)
    with cluster.connect(a.scheduler, a.workers, a.timeout) as client:
        workers = max(1, cluster.worker_count(client))
        parts = a.parts or max(1, -(-workers // len(pairs)))
        shows = [Show(s, out, settings, parts) for s, out in pairs]
        if len(pairs) > 1:
            os.makedirs(a.output, exist_ok=True)
        topic = "qel-farm-" + uuid.uuid4().hex
        # Each part reports (done, total) as it goes, its lead-in counted; a
        # part run again after its worker died starts its count again.
        done: Dict[Tuple[int, int], Tuple[int, int]] = {
            (i, k): (0, b - f) for i, s in enumerate(shows) for k, (f, b) in enumerate(s.cuts)}
        def report(event: Any) -> None:
            (show, part), (made, frames) = event[1]
            done[(show, part)] = (made, frames)

        client.subscribe_topic(topic, report)
        bar = _progress_printer(done, a.quiet)
        staging = tempfile.mkdtemp(prefix=".qel-farm-", dir=os.path.dirname(os.path.abspath(pairs[0][1])) or ".")
        finished: List[Tuple[str, str]] = []

        def join(i: int) -> None:
            """Show i's parts, all in, joined in the staging folder while the cluster renders on."""
            s = shows[i]
            part_files = []
            for k in range(len(s.cuts)):
                path = os.path.join(staging, f"{i}-{k}{os.path.splitext(s.output)[1]}")
                with open(path, "wb") as f:
                    f.write(s.done.pop(k))
                part_files.append(path)
            joined = os.path.join(staging, f"{i}{os.path.splitext(s.output)[1]}")
            try:
                qel.join(part_files, s.items, joined, **settings)
            except ValueError as why:
                raise Failure(f"{s.path}: {why}", 2) from None
            except RuntimeError as why:
                raise Failure(f"{s.path}: {why}", 1) from None
            for path in part_files:
                os.remove(path)
            finished.append((joined, s.output))

        try:
            cluster.render(client, shows, a.shared, topic, a.timeout, join)
            # Every show is whole: only now does anything reach -o.
            for joined, out in finished:
                os.replace(joined, out)
        finally:
            bar.set()
            shutil.rmtree(staging, ignore_errors=True)
    if not a.quiet:
        for s in shows:
            print(f"qel-farm: wrote {s.output}: {s.plan['total_frames']} frames in {len(s.cuts)} parts",
                  file=sys.stderr)


def main(argv: Optional[Sequence[str]] = None) -> int:
    a = _arguments(argv)
    try:
        run(a)
    except Failure as f:
        print(f"qel-farm: {f}", file=sys.stderr)
        return f.status
    except KeyboardInterrupt:
        print("qel-farm: interrupted; nothing written", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
