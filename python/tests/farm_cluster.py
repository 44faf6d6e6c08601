"""A Dask cluster made by a test: a scheduler and workers as processes of their own, on this
machine's loopback or each in a network namespace of its own on a bridge.

    with Cluster(tmp, workers=3, netns=True, hidden=[show_folder]) as c:
        c.farm(["show.txt", "-o", "out.mp4"])        # qel-farm, from a namespace of its own
        c.wait_for_held_part(); c.kill(c.held)       # a worker mid-part, SIGKILLed

A worker may be made to hold its part: its ffmpeg is a wrapper that marks that it started and
waits for a file that never comes (at most a minute), so the test kills a worker that is surely
mid-part. Namespaces hide the folders given in `hidden` (a tmpfs mounted over each) from the
scheduler and the workers, so nothing reaches them but over the network, and those in
`client_hidden` from qel-farm. Every process is
killed and every namespace deleted on the way out, whatever happened; every wait is bounded.
"""

from __future__ import annotations

import json
import os
import shutil
import signal
import subprocess
import sys
import time
import uuid
from typing import Dict, List, Optional, Sequence

# 10.231.0.0/24 lives inside the bridge's own namespace: another test's cluster has its own.
SUBNET = "10.231.0"


def _run(args: Sequence[str]) -> None:
    subprocess.run(list(args), check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=30)


def netns_available() -> bool:
    if os.geteuid() != 0 or not shutil.which("ip"):
        return False
    name = f"qelfarm-probe-{uuid.uuid4().hex[:8]}"
    try:
        _run(["ip", "netns", "add", name])
    except (subprocess.CalledProcessError, OSError, subprocess.TimeoutExpired):
        return False
    _run(["ip", "netns", "del", name])
    return True


def wait_until(what: str, ready, seconds: float = 60) -> None:
    end = time.monotonic() + seconds
    while not ready():
        if time.monotonic() > end:
            raise TimeoutError(f"{what}: not within {seconds:g} s")
        time.sleep(0.05)


class Cluster:
    def __init__(self, folder: str, workers: int = 3, netns: bool = False, hidden: Sequence[str] = (),
                 held: Optional[int] = None, client_hidden: Sequence[str] = ()) -> None:
        self.folder, self.netns, self.hidden, self.client_hidden = folder, netns, list(hidden), list(client_hidden)
        self.count, self.held = workers, held
        self.prefix = os.environ.get("QEL_FARM_NETNS_PREFIX", "qelfarm") + f"-{os.getpid()}-{uuid.uuid4().hex[:6]}"
        self.spaces: List[str] = []
        self.procs: Dict[str, subprocess.Popen] = {}
        self.address = ""

    # -- namespaces -------------------------------------------------------------------------
    def _space(self, role: str, host: int) -> str:
        name = f"{self.prefix}-{role}"
        _run(["ip", "netns", "add", name])
        self.spaces.append(name)
        _run(["ip", "netns", "exec", name, "ip", "link", "set", "lo", "up"])
        veth = f"v{host}"
        _run(["ip", "netns", "exec", self.hub, "ip", "link", "add", veth, "type", "veth", "peer", "name", "eth0",
              "netns", name])
        _run(["ip", "netns", "exec", self.hub, "ip", "link", "set", veth, "master", "br0", "up"])
        _run(["ip", "netns", "exec", name, "ip", "addr", "add", f"{SUBNET}.{host}/24", "dev", "eth0"])
        _run(["ip", "netns", "exec", name, "ip", "link", "set", "eth0", "up"])
        return name

    def _in(self, space: Optional[str], args: List[str], client: bool = False) -> List[str]:
        """`args` run in the namespace, with the hidden folders covered (the client's own, in its)."""
        if not space:
            return args
        hidden = self.client_hidden if client else self.hidden
        covers = " && ".join(f"mount -t tmpfs qelfarm-hidden '{h}'" for h in hidden) or "true"
        return ["ip", "netns", "exec", space, "sh", "-c", covers + ' && exec "$@"', "sh"] + args

    # -- processes ---------------------------------------------------------------------------
    def _start(self, name: str, space: Optional[str], args: List[str], env: Optional[dict] = None) -> None:
        log = open(os.path.join(self.folder, f"{name}.log"), "wb")
        self.procs[name] = subprocess.Popen(self._in(space, args), stdout=log, stderr=subprocess.STDOUT,
                                            env=env or os.environ.copy(), start_new_session=True)

    def _held_env(self, i: int) -> dict:
        env = os.environ.copy()
        env["TMPDIR"] = os.path.join(self.folder, f"w{i}-tmp")
        os.makedirs(env["TMPDIR"], exist_ok=True)
        if i == self.held:
            wrapper = os.path.join(self.folder, "held-bin")
            os.makedirs(wrapper, exist_ok=True)
            script = os.path.join(wrapper, "ffmpeg")
            with open(script, "w") as f:
                f.write(f"#!/bin/sh\ntouch '{self.folder}/held-started'\n"
                        f"i=0; while [ $i -lt 600 ] && [ ! -e '{self.folder}/never' ]; do sleep 0.1; i=$((i+1)); done\n"
                        f"exec {shutil.which('ffmpeg')} \"$@\"\n")
            os.chmod(script, 0o755)
            env["PATH"] = wrapper + os.pathsep + env["PATH"]
        return env

    def __enter__(self) -> "Cluster":
        try:
            self._open()
        except BaseException:
            self.close()
            raise
        return self

    def _open(self) -> None:
        py = sys.executable
        scheduler_file = os.path.join(self.folder, "scheduler.json")
        host = "127.0.0.1"
        sched_space = None
        self.worker_spaces: List[Optional[str]] = [None] * self.count
        self.client_space: Optional[str] = None
        if self.netns:
            self.hub = f"{self.prefix}-hub"
            _run(["ip", "netns", "add", self.hub])
            self.spaces.append(self.hub)
            _run(["ip", "netns", "exec", self.hub, "ip", "link", "add", "br0", "type", "bridge"])
            _run(["ip", "netns", "exec", self.hub, "ip", "link", "set", "br0", "up"])
            sched_space = self._space("sched", 1)
            host = f"{SUBNET}.1"
            self.worker_spaces = [self._space(f"w{i}", 10 + i) for i in range(self.count)]
            self.client_space = self._space("client", 100)
        self._start("scheduler", sched_space,
                    [py, "-m", "distributed.cli.dask_scheduler", "--host", host, "--port", "0", "--no-dashboard",
                     "--scheduler-file", scheduler_file])
        wait_until("the scheduler's address", lambda: os.path.exists(scheduler_file) and self._read_address(scheduler_file))
        for i in range(self.count):
            w_host = f"{SUBNET}.{10 + i}" if self.netns else "127.0.0.1"
            self._start(f"w{i}", self.worker_spaces[i],
                        [py, "-m", "distributed.cli.dask_worker", self.address, "--nthreads", "1", "--no-nanny",
                         "--no-dashboard", "--host", w_host, "--local-directory",
                         os.path.join(self.folder, f"w{i}-dask")], env=self._held_env(i))

    def _read_address(self, path: str) -> bool:
        try:
            with open(path) as f:
                self.address = json.load(f)["address"]
        except (OSError, ValueError, KeyError):
            return False
        return bool(self.address)

    def farm(self, args: List[str], timeout: float = 240, wait: bool = True):
        """qel-farm with these arguments on this cluster (from the client's namespace)."""
        command = self._in(self.client_space, [sys.executable, "-m", "qel.farm", "--scheduler", self.address,
                                               "--quiet"] + args, client=True)
        if wait:
            return subprocess.run(command, capture_output=True, text=True, timeout=timeout)
        return subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)

    def wait_for_workers(self, n: int) -> None:
        # Every worker's log says it registered.
        def registered() -> int:
            count = 0
            for i in range(self.count):
                try:
                    with open(os.path.join(self.folder, f"w{i}.log"), "rb") as f:
                        count += b"Registered to" in f.read()
                except OSError:
                    pass
            return count
        wait_until(f"{n} workers registered", lambda: registered() >= n)

    def wait_for_held_part(self) -> None:
        wait_until("the held worker to start its part", lambda: os.path.exists(os.path.join(self.folder, "held-started")))

    def kill(self, name: str) -> None:
        p = self.procs[name]
        try:
            os.killpg(p.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        p.wait(timeout=30)

    def close(self) -> None:
        for name in list(self.procs):
            self.kill(name)
        for space in reversed(self.spaces):
            # Whatever still runs in it (a wrapper's sleep) goes with it.
            pids = subprocess.run(["ip", "netns", "pids", space], capture_output=True, text=True, timeout=30).stdout.split()
            for pid in pids:
                try:
                    os.kill(int(pid), signal.SIGKILL)
                except (ProcessLookupError, ValueError):
                    pass
            subprocess.run(["ip", "netns", "del", space], capture_output=True, timeout=30)
        self.spaces.clear()

    def __exit__(self, *exc) -> None:
        self.close()
