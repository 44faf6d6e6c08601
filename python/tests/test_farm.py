"""qel-farm on Dask clusters: a local one of worker processes, one of processes the test starts
(on loopback, and across network namespaces with a worker killed mid-part), and its faults. Each
run is checked against qel-render's single pass of the same show."""

import os
import subprocess
import sys

import pytest

from conftest import QEL_RENDER
from farm_cluster import Cluster, netns_available

distributed = pytest.importorskip("distributed", reason="qel-farm's tests need python3-distributed")

SHOW = """p0.png hold=0.5
clip.mp4
p1.png hold=0.5 effect=RandomDot
p2.png hold=0.5 effect=MaskFade mask=radial
p3.png hold=0.5
p4.png hold=0.5
"""
# 5.2 s at 10 frames/s: 52 frames, three key-frame intervals.
SETTINGS = ["--fps", "10", "--transition", "0.3", "--seed", "5", "--lossless"]


def _sh(command, cwd):
    subprocess.run(command, shell=True, check=True, cwd=cwd, timeout=60)


@pytest.fixture
def show(tmp_path):
    """A show file with its pictures and a clip with sound, in a folder of their own."""
    folder = tmp_path / "show"
    folder.mkdir()
    for i in range(5):
        _sh(f"ffmpeg -v error -y -f lavfi -i gradients=s=64x48:seed={i + 1} -frames:v 1 p{i}.png", folder)
    _sh("ffmpeg -v error -y -f lavfi -i testsrc2=s=64x48:r=10:d=1.8 -f lavfi -i sine=f=440:d=1.8 "
        "-pix_fmt yuv420p -shortest clip.mp4", folder)
    (folder / "show.txt").write_text(SHOW)
    return folder / "show.txt"


def _decoded(path):
    """Each decoded video frame's digest and timestamp, and the sound's."""
    out = []
    for stream in ("v", "a"):  # a show without clips or --audio has no sound: ffmpeg then fails, and says so
        r = subprocess.run(["ffmpeg", "-v", "error", "-i", str(path), "-map", f"0:{stream}", "-f", "framemd5", "-"],
                           capture_output=True, text=True, timeout=60)
        out.append(r.stdout if r.returncode == 0 else r.stderr)
    return out


def _single_pass(show, out):
    subprocess.run([QEL_RENDER, "--show", str(show), "-q", "-o", str(out)] + SETTINGS, check=True, timeout=120)
    return _decoded(out)


def _farm(args, timeout=240):
    return subprocess.run([sys.executable, "-m", "qel.farm", "--quiet"] + args, capture_output=True, text=True,
                          timeout=timeout)


def _farm_killing(cluster, victim, args):
    """qel-farm on the cluster, `victim` SIGKILLed once the held worker is mid-part: (status, stderr)."""
    run = cluster.farm(args, wait=False)
    try:
        cluster.wait_for_held_part()
        cluster.kill(victim)
        _, err = run.communicate(timeout=240)
    finally:
        run.kill()
    return run.returncode, err


def test_a_local_cluster_of_three_makes_the_single_pass_and_many_shows_at_once(show, tmp_path):
    single = _single_pass(show, tmp_path / "single.mp4")
    r = _farm([str(show), "-o", str(tmp_path / "farm.mp4"), "--workers", "3"] + SETTINGS)
    assert r.returncode == 0, r.stderr
    assert _decoded(tmp_path / "farm.mp4") == single
    # Many shows, each into the folder under its own name; a folder of pictures is a show too.
    second = show.parent / "second.txt"
    second.write_text("p4.png\np0.png\np2.png\n")
    r = _farm([str(show), str(second), "-o", str(tmp_path / "videos"), "--workers", "3"] + SETTINGS)
    assert r.returncode == 0, r.stderr
    assert sorted(os.listdir(tmp_path / "videos")) == ["second.mp4", "show.mp4"]
    assert _decoded(tmp_path / "videos" / "show.mp4") == single
    assert _decoded(tmp_path / "videos" / "second.mp4") == _single_pass(second, tmp_path / "second.mp4")
    # The stills' moves go with the show: a moving show in parts is its single pass too.
    moving = ["--motion", "auto", "--zoom", "1.3"]
    r = _farm([str(second), "-o", str(tmp_path / "moving.mp4"), "--workers", "3"] + SETTINGS + moving)
    assert r.returncode == 0, r.stderr
    subprocess.run([QEL_RENDER, "--show", str(second), "-q", "-o", str(tmp_path / "moving-single.mp4")] + SETTINGS + moving,
                   check=True, timeout=120)
    assert _decoded(tmp_path / "moving.mp4") == _decoded(tmp_path / "moving-single.mp4")


@pytest.mark.parametrize("netns", [False, True], ids=["loopback", "namespaces"])
def test_a_worker_killed_mid_part_leaves_the_output_unchanged(show, tmp_path, netns):
    if netns and not netns_available():
        pytest.fail("the cluster across network namespaces needs root and iproute2 (ip netns)")
    single = _single_pass(show, tmp_path / "single.mp4")
    (tmp_path / "cluster").mkdir()
    # Namespaced, the workers and the scheduler cannot see the show's folder: only bytes reach them.
    with Cluster(str(tmp_path / "cluster"), workers=3, netns=netns, hidden=[str(show.parent)] if netns else [],
                 held=0) as c:
        c.wait_for_workers(3)
        status, err = _farm_killing(c, "w0", [str(show), "-o", str(tmp_path / "farm.mp4"), "--parts", "3"] + SETTINGS)
        assert status == 0, err
    assert _decoded(tmp_path / "farm.mp4") == single


def test_a_shared_folder_is_read_there_not_sent(tmp_path):
    """Pictures under --shared DIR are read by the workers at that path: qel-farm, which cannot
    see DIR here, sends none; a worker that lacks DIR fails the run, naming it."""
    if not netns_available():
        pytest.fail("the cluster across network namespaces needs root and iproute2 (ip netns)")
    shows = {}
    for name in ("shared", "absent"):
        (tmp_path / name).mkdir()
        for i in range(3):
            _sh(f"ffmpeg -v error -y -f lavfi -i gradients=s=64x48:seed={i + 7} -frames:v 1 p{i}.png", tmp_path / name)
        shows[name] = tmp_path / f"{name}.txt"
        shows[name].write_text("".join(f"{tmp_path / name}/p{i}.png\n" for i in range(3)))
    # With the size given, qel-farm reads no picture to plan the show.
    settings = SETTINGS + ["--size", "64x48"]
    subprocess.run([QEL_RENDER, "--show", str(shows["shared"]), "-q", "-o", str(tmp_path / "single.mp4")] + settings,
                   check=True, timeout=120)
    (tmp_path / "cluster").mkdir()
    with Cluster(str(tmp_path / "cluster"), workers=2, netns=True, hidden=[str(tmp_path / "absent")],
                 client_hidden=[str(tmp_path / "shared")]) as c:
        c.wait_for_workers(2)
        r = c.farm([str(shows["shared"]), "-o", str(tmp_path / "farm.mp4"), "--shared", str(tmp_path / "shared")]
                   + settings)
        assert r.returncode == 0, r.stderr
        r = c.farm([str(shows["absent"]), "-o", str(tmp_path / "absent.mp4"), "--shared", str(tmp_path / "absent")]
                   + settings)
        assert r.returncode == 2, r.stderr
        assert f"{tmp_path / 'absent'}/p" in r.stderr and f"--shared {tmp_path / 'absent'}" in r.stderr
    assert _decoded(tmp_path / "farm.mp4") == _decoded(tmp_path / "single.mp4")
    assert not (tmp_path / "absent.mp4").exists()


def test_faults_end_the_run_with_nothing_written(show, tmp_path):
    out = tmp_path / "farm.mp4"
    # A picture a worker cannot read: named as the user named it, status 2.
    (show.parent / "p2.png").write_bytes(b"\x89PNG\r\n\x1a\n" + b"\0" * 20)
    r = _farm([str(show), "-o", str(out), "--workers", "2"] + SETTINGS)
    assert r.returncode == 2, r.stderr
    assert str(show.parent / "p2.png") in r.stderr
    # No scheduler there.
    r = _farm([str(show), "-o", str(out), "--scheduler", "tcp://127.0.0.1:9", "--timeout", "2"] + SETTINGS)
    assert r.returncode == 1
    assert "cannot reach the Dask scheduler at tcp://127.0.0.1:9" in r.stderr
    # Without Dask: the package to install.
    r = subprocess.run([sys.executable, "-c", "import sys; sys.modules['distributed'] = None; import qel.farm; "
                        f"sys.exit(qel.farm.main({[str(show), '-o', str(out)]!r}))"],
                       capture_output=True, text=True, timeout=60)
    assert r.returncode == 1 and "python3-distributed" in r.stderr
    assert sorted(os.listdir(tmp_path)) == ["show"]


def test_a_scheduler_gone_mid_run_ends_it_with_nothing_written(show, tmp_path):
    (tmp_path / "cluster").mkdir()
    out = tmp_path / "farm.mp4"
    with Cluster(str(tmp_path / "cluster"), workers=1, held=0) as c:
        c.wait_for_workers(1)
        status, err = _farm_killing(c, "scheduler", [str(show), "-o", str(out), "--timeout", "3"] + SETTINGS)
    assert status == 1, err
    assert "lost the Dask scheduler" in err
    assert not out.exists() and not [n for n in os.listdir(tmp_path) if n.startswith(".qel-farm")]
