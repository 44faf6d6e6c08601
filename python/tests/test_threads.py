"""Rendering from several threads, and the module's one mask-fade state."""

from concurrent.futures import ThreadPoolExecutor

import numpy as np
import pytest

import qel

SETTINGS = [("LRScroll", {"pattern": "cascade"}), ("TBScroll", {"pattern": "blinds-reverse"}),
            ("PercentDot", {}), ("RandomDot", {"stride": 11}), ("MaskFade", {"mask": "noise", "spread": 40})]


def test_threads_render_different_transitions_as_one_thread_does(pictures, same_frames):
    frm, to, _ = pictures
    transitions = [qel.Transition(e, frm, to, **s) for e, s in SETTINGS]
    wipes_and_dissolves = transitions[:-1]
    times = [i / 7 for i in range(8)]

    def all_at(t):
        return [t.frame_at(x) for x in times]

    alone_forward = [list(t) for t in wipes_and_dissolves]
    alone_at = [all_at(t) for t in transitions]
    with ThreadPoolExecutor(8) as pool:
        forward = list(pool.map(list, wipes_and_dissolves * 2))
        at = list(pool.map(all_at, transitions * 3))
    for i, frames in enumerate(forward):
        same_frames(frames, alone_forward[i % len(wipes_and_dissolves)])
    for i, frames in enumerate(at):
        same_frames(frames, alone_at[i % len(transitions)])


def test_one_iteration_drained_from_four_threads_gives_each_frame_once(pictures):
    frm, to, _ = pictures
    t = qel.Transition("RandomDot", frm, to, stride=7, elapsed=0.25)
    want = sorted(f.tobytes() for f in t)
    frames = iter(t)

    def drain():
        return [f.tobytes() for f in frames]

    with ThreadPoolExecutor(4) as pool:
        got = [f for part in pool.map(lambda _: drain(), range(4)) for f in part]
    assert sorted(got) == want


def test_a_second_live_forward_mask_fade_is_refused(pictures, same_frames):
    frm, to, _ = pictures
    first = qel.Transition("MaskFade", frm, to, mask="radial")
    second = qel.Transition("MaskFade", to, frm, mask="linear", spread=30)
    alone = list(first)
    middle = second.frame_at(0.5)

    running = iter(first)
    got = [next(running), next(running)]
    with pytest.raises(RuntimeError, match="MaskFade"):
        frames = iter(second)
        next(frames)
        next(frames)
    # frame_at stays available, and leaves the live fade's state alone.
    np.testing.assert_array_equal(second.frame_at(0.5), middle)
    got += list(running)
    same_frames(got, alone)

    # Finished or dropped, a forward fade lets the next one start.
    partly = iter(second)
    next(partly), next(partly)
    del partly
    assert len(list(second)) == len(second)


def test_a_mask_fade_run_holds_the_state_until_it_is_closed(pictures):
    frm, to, _ = pictures
    first = qel.Transition("MaskFade", frm, to, mask="radial")
    second = qel.Transition("MaskFade", to, frm, mask="noise")
    with first.frames() as frames:
        next(frames)
        with pytest.raises(RuntimeError, match="until they end or are closed"):
            next(iter(second))
    # The with block let go; the closed run has no more frames.
    with pytest.raises(StopIteration):
        next(frames)
    run = second.frames()
    next(run)
    run.close()
    assert len(list(first)) == len(first)
