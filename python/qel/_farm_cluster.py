"""qel-farm's side of Dask: the cluster, the files sent to it, each part's task and its faults.

Pictures and clips go to the cluster as bytes (scattered once, kept on two
workers so that one dying loses none), and each part's task writes the
files it reads into a folder of its own on its worker: no folder is shared.
A part's result is its video file's bytes. Dask runs a part again elsewhere
when its worker dies; a part that fails on its input fails the run.
"""

from __future__ import annotations

import contextlib
from concurrent.futures import CancelledError
import logging
import os
import shutil
import tempfile
import time
from typing import TYPE_CHECKING, Any, Callable, Dict, Iterator, List, Optional, Tuple

if TYPE_CHECKING:
    from .farm import Show


class PartFailure(Exception):
    """A part that failed on its worker: the message as the user's files name it, and the exit status."""

    def __init__(self, message: str, status: int) -> None:
        super().__init__(message, status)
        self.message, self.status = message, status

    def __str__(self) -> str:
        return self.message


class Failure(Exception):
    """A run that ends: the message in the user's words and the exit status."""

    def __init__(self, message: str, status: int) -> None:
        super().__init__(message)
        self.status = status


def _failure(message: str, status: int) -> Exception:
    return Failure(message, status)


def _distributed() -> Any:
    try:
        import distributed
    except ImportError:
        raise _failure("qel-farm runs on Dask's distributed scheduler, which is not installed: "
                       "apt-get install python3-distributed (Debian), or pip install distributed", 1) from None
    # Dask's own log lines are for the cluster's operator; the user hears of faults from qel-farm.
    # Dask sets levels on its loggers one by one, so each is quietened.
    for name in list(logging.root.manager.loggerDict) + ["distributed", "tornado", "asyncio"]:
        if name.split(".")[0] in ("distributed", "tornado", "asyncio"):
            logging.getLogger(name).setLevel(logging.CRITICAL + 1)
    return distributed


@contextlib.contextmanager
def connect(scheduler: Optional[str], workers: Optional[int], timeout: float) -> Iterator[Any]:
    """A client of the cluster at `scheduler`, or of worker processes started here (and ended after)."""
    d = _distributed()
    local = None
    try:
        if scheduler is None:
            n = workers or max(1, (os.cpu_count() or 2) // 2)
            local = d.LocalCluster(n_workers=n, threads_per_worker=1, processes=True, dashboard_address=None,
                                   silence_logs=logging.CRITICAL)
            client = d.Client(local, timeout=timeout)
        else:
            try:
                client = d.Client(scheduler, timeout=timeout)
            except (OSError, TimeoutError) as why:
                raise _failure(f"cannot reach the Dask scheduler at {scheduler} within {timeout:g} s ({why}); "
                               "is dask-scheduler running there, and its port open to this machine?", 1) from None
            try:
                client.wait_for_workers(1, timeout=timeout)
            except (OSError, TimeoutError):
                client.close()
                raise _failure(f"the Dask scheduler at {scheduler} has no workers (start dask-worker {scheduler} "
                               "on the machines that render)", 1) from None
    except BaseException:
        if local is not None:
            local.close()
        raise
    try:
        yield client
    finally:
        with contextlib.suppress(Exception):
            client.close(timeout=5)
        if local is not None:
            with contextlib.suppress(Exception):
                local.close(timeout=5)


def worker_count(client: Any) -> int:
    return len(client.scheduler_info().get("workers", {}))


def _under(path: str, folder: Optional[str]) -> bool:
    if not folder:
        return False
    folder = os.path.abspath(folder)
    return os.path.commonpath([os.path.abspath(path), folder]) == folder


def render(client: Any, shows: "List[Show]", shared: Optional[str], topic: str, timeout: float,
           whole: Callable[[int], None]) -> None:
    """Every part of every show rendered on the cluster, each show's parts' bytes into show.done;
    `whole(i)` as soon as show i has all of them."""
    d = _distributed()
    paths = list(dict.fromkeys(p for s in shows for p in s.files() if not _under(p, shared)))
    data: Dict[str, Any] = {}
    for path in paths:
        try:
            with open(path, "rb") as f:
                data[path] = f.read()
        except OSError as why:
            raise _failure(f"cannot read {path}: {why.strerror}", 2) from None
    sent = dict(zip(paths, client.scatter([data[p] for p in paths], hash=False))) if paths else {}
    del data
    if sent and worker_count(client) > 1:
        client.replicate(list(sent.values()), n=2)
    futures = {}
    for i, s in enumerate(shows):
        for k, cut in enumerate(s.cuts):
            needed = set(s.needs(k))
            # An item the part does not show stands in for itself, unread.
            stand_ins = [None if path in needed else seconds
                         for (path, _), seconds in zip(s.items, s.plan["clip_seconds"])]
            job = {"part": (i, k), "items": s.items, "stand_ins": stand_ins, "frames": tuple(cut), "topic": topic,
                    "output": os.path.splitext(s.output)[1],
                    "shared": (shared, sorted(p for p in needed if p not in sent)),
                    # The plan's rate and size, so that no part need read its first item to learn
                    # them; no sound, which the join lays.
                    "settings": {**{key: v for key, v in s.settings.items() if key != "audio"},
                                 "fps": s.plan["fps"], "size": tuple(s.plan["size"])}}
            files = {p: sent[p] for p in needed if p in sent}
            futures[client.submit(render_part, job, files, pure=False)] = (i, k)
    _collect(d, client, futures, shows, timeout, whole)


def _collect(d: Any, client: Any, futures: Dict[Any, Tuple[int, int]], shows: "List[Show]", timeout: float,
             whole: Callable[[int], None]) -> None:
    """Each part's bytes as it comes; the first part that fails ends the run, and so does a
    scheduler that stays lost for `timeout` seconds."""
    pending = set(futures)
    lost_since: Optional[float] = None

    def lost(more: str = "") -> Exception:
        return _failure(f"lost the Dask scheduler at {client.scheduler.address} mid-run{more}", 1)

    while pending:
        try:
            done, pending = d.wait(pending, timeout=1, return_when="FIRST_COMPLETED")
        except CancelledError:  # the scheduler gone, and the client's futures with it
            raise lost(" (the parts it held are gone)") from None
        except TimeoutError:
            done = set()
        for f in done:
            i, k = futures[f]
            try:
                shows[i].done[k] = f.result()
            except PartFailure as why:
                _cancel(client, pending)
                raise _failure(str(why), why.status) from None
            except CancelledError:
                raise lost(" (the parts it held are gone)") from None
            except Exception as why:  # KilledWorker, a worker's own crash
                _cancel(client, pending)
                name = type(why).__name__
                raise _failure(f"a part of {shows[i].path} failed on the cluster ({name}: {why})", 1) from None
            if len(shows[i].done) == len(shows[i].cuts):
                try:
                    whole(i)
                except BaseException:
                    _cancel(client, pending)
                    raise
        if client.status == "running":
            lost_since = None
        else:
            lost_since = lost_since or time.monotonic()
            if time.monotonic() - lost_since > timeout:
                raise lost(f" and it did not come back within {timeout:g} s")


def _cancel(client: Any, futures: Any) -> None:
    with contextlib.suppress(Exception):
        client.cancel(list(futures))


def render_part(job: Dict[str, Any], files: Dict[str, bytes]) -> bytes:
    """On a worker: one part of a show from the files' bytes, into a folder of its own; its video's bytes."""
    from . import _qel, _show  # the worker imports the package here, not at unpickling

    shared, there = job["shared"]
    for path in there:
        if not os.path.isfile(path):
            raise PartFailure(f"the worker {_worker_name()} has no {path}: --shared {shared} needs every worker "
                              "to see that folder at that path", 2)
    folder = tempfile.mkdtemp(prefix="qel-part-")
    try:
        local: Dict[str, str] = {}
        for n, (path, data) in enumerate(files.items()):
            local[path] = os.path.join(folder, f"{n}{os.path.splitext(path)[1].lower()}")
            with open(local[path], "wb") as f:
                f.write(data)

        def here(value: Any) -> Any:
            return local.get(value, value) if isinstance(value, str) else value

        items = [(here(p), {key: here(v) if key == "mask" else v for key, v in c.items()}) for p, c in job["items"]]
        out = os.path.join(folder, "part" + job["output"])
        settings = dict(job["settings"])
        lossless = bool(settings.pop("lossless", False))
        args = list(_show._arguments(items, out, **settings))
        args[0] = [item + (stand_in,) for item, stand_in in zip(args[0], job["stand_ins"])]
        report = _reporter(job["topic"], job["part"])
        try:
            _qel.show(*args, frames=job["frames"], lossless=lossless, progress=report)
        except (ValueError, RuntimeError) as why:
            message = str(why)
            for original, copy in local.items():
                message = message.replace(copy, original)
            raise PartFailure(message, 2 if isinstance(why, ValueError) else 1) from None
        with open(out, "rb") as part:
            return part.read()
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def _worker_name() -> str:
    try:
        from distributed import get_worker
        return get_worker().address
    except (ImportError, ValueError):
        return "here"


def _reporter(topic: str, part: Tuple[int, int]) -> Any:
    """(done, total) to the client's progress bar, a few times a second at most."""
    try:
        from distributed import get_worker
        worker = get_worker()
    except (ImportError, ValueError):
        return None
    last = [0.0]

    def report(done: int, total: int) -> None:
        now = time.monotonic()
        if done == total or now - last[0] > 0.2:
            last[0] = now
            worker.log_event(topic, (part, (done, total)))

    return report
