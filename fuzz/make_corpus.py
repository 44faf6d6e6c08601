#!/usr/bin/env python3
"""Writes the seed corpus of effect_fuzzer into fuzz/corpus/ (one file per seed).

Each seed is a record header and a list of calls in the fuzzer's input format
(see the comment at the top of effect_fuzzer.cpp). Run it again after
changing that format; the fuzzer itself never writes into fuzz/corpus/.
"""
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def v16(v):
    """An interesting 16-bit value: small ones in one byte, the rest raw."""
    if 0 <= v < 0x40:
        return bytes([v])
    if -64 <= v <= -1:
        return bytes([0x7F - v])
    return bytes([0xC0]) + struct.pack('<h', v)


def size(v):
    odd = [-1, -2, -64, -32768, 257, 300, 513, 1030]
    return bytes([v]) if 0 <= v <= 64 else bytes([0xF8 + odd.index(v)])


DEPTH = {16: 0, 24: 1, 32: 2}
ODD_DEPTHS = [0, 1, 7, 8, 12, 15, 23, 31, 33, 40, 48, 64, 127, -8, -16, -32768]

# call bytes
def elapsed(i):       # entry i of the fuzzer's elapsed table
    return bytes([i])
ONE, HALF, QUARTER, ZERO, INF, NEG_INF, NAN, MINUS_ONE = (elapsed(1), elapsed(2), elapsed(3), elapsed(0),
                                                          elapsed(15), elapsed(16), elapsed(17), elapsed(18))
def quarters(n):      # elapsed n / 4
    return bytes([0x60 | n])
def raw(f):           # elapsed with these float bits
    return bytes([0x80]) + struct.pack('<f', f)
def steps(n):         # n quarter steps of the record's rate
    return bytes([0xA0 | n])
END = bytes([0xC0])
REINIT = bytes([0xE0])


def record(type_=0, option=0, block=0, duration=0, w=10, h=6, depth=32, layout=0, nulls=0,
           pads=(0, 0, 0, 0), seed=1, key=0, fmt=0, raw_fmt=b'\0' * 16, mask_mode=1, key_share=0):
    t = bytes([type_]) if type_ < 5 else bytes([0xF0]) + struct.pack('<H', type_)
    d = bytes([DEPTH[depth]]) if depth in DEPTH else bytes([0xC0 + ODD_DEPTHS.index(depth)])
    return (t + v16(option) + v16(block) + v16(duration) + size(w) + size(h) + d + bytes([layout, nulls]) +
            bytes(pads) + bytes([seed]) + struct.pack('<I', key) + bytes([fmt]) + raw_fmt +
            bytes([mask_mode, key_share]))


def seeds():
    # The wipes: every pattern, worked-example sizes, defaults, odd pitches.
    for t in (0, 1):
        for option in (0, 1, 2, 3, -1):
            yield f'wipe{t}_opt{option}', record(t, option, 4, 4, 10, 10, 32, pads=(3, 5, 0, 0)) + ONE * 8
        yield f'wipe{t}_defaults_24bpp', record(t, 2, 0, 0, 17, 9, 24) + ONE * 3 + INF
        yield f'wipe{t}_block1', record(t, 3, 1, 3, 7, 7, 16) + QUARTER * 5 + steps(7) + ONE * 4
        yield f'wipe{t}_bottom_up', record(t, 0, 5, 9, 12, 8, 32, layout=0x18 | 1, pads=(4, 8, 0, 0)) + HALF * 6
        yield f'wipe{t}_block_over_size', record(t, 1, 8, 8, 5, 5, 16) + ONE * 9
    yield 'tb_short_source_rows', record(1, 0, 3, 3, 6, 7, 32, pads=(9, 2, 0, 0)) + ONE * 4
    yield 'lr_huge_block', record(0, 2, 32766, 1, 3, 3, 32) + raw(1e-3) + INF
    yield 'lr_negative_block', record(0, 3, -16, -45, 8, 8, 32) + ONE * 3 + MINUS_ONE + ONE

    # The dissolves.
    yield 'percent_worked_example', record(2, 7, 9, 100, 10, 6, 32) + ONE * 46
    yield 'percent_5x5_16bpp', record(2, 0, 0, 0, 5, 5, 16, pads=(1, 2, 0, 0)) + steps(5) * 10
    yield 'random_worked_example', record(3, 3, 3, 9, 6, 3, 32) + ONE * 10
    yield 'random_defaults', record(3, 0, 0, 0, 10, 6, 24) + HALF * 20 + INF
    yield 'random_block200', record(3, 0, 200, 5, 40, 30, 16) + ONE * 3
    yield 'random_block1', record(3, 1000, 1, 1, 9, 4, 32) + ONE
    yield 'random_block2_opt4', record(3, 4, 2, 4, 7, 5, 32) + ONE * 5
    yield 'random_reinit', record(3, 2, 3, 0, 11, 7, 32) + ONE * 3 + REINIT + ONE * 3

    # The mask fade: layouts, depths, spreads, keyed overlays.
    for fmt, depth in ((0, 16), (1, 16), (2, 32), (3, 32), (4, 32), (5, 24), (6, 16), (2, 24)):
        yield (f'mask_fmt{fmt}_{depth}bpp',
               record(4, 0, 0, 4, 9, 7, depth, pads=(2, 1, 3, 5), key=0x00FF00FF, fmt=fmt,
                      mask_mode=fmt % 8, key_share=3) + ONE * 6 + INF + INF)
    yield 'mask_spread1', record(4, -255, 0, 2, 8, 8, 32, fmt=2, mask_mode=0, key_share=1) + steps(31) * 6
    yield 'mask_spread2', record(4, -254, 0, 1, 8, 8, 16, fmt=0, mask_mode=1) + ONE * 4 + INF
    yield 'mask_spread512', record(4, 256, 0, 30, 12, 5, 24, fmt=5, key=0x112233, key_share=2) + ONE * 8
    yield 'mask_refused', record(4, -256, 0, 0, 4, 4, 32, fmt=2) + ONE
    yield 'mask_raw_format', record(4, 100, 0, 7, 6, 6, 32, fmt=7,
                                    raw_fmt=bytes([29, 200, 7, 1]) + struct.pack('<III', 0xF0F0F0F0, 0x0F, 0x80000001),
                                    mask_mode=0) + ONE * 5 + END + ONE
    yield 'mask_all_keyed', record(4, 0, 0, 3, 5, 5, 32, fmt=2, key=0x808080, key_share=8) + ONE * 4 + INF
    yield 'mask_bottom_up', record(4, 0, 0, 2, 7, 9, 16, layout=0x38 | 4, fmt=0, pads=(6, 0, 2, 1)) + ONE * 5
    yield 'mask_odd_depth', record(4, 0, 0, 1, 6, 6, 8, fmt=2) + ONE * 3
    yield 'mask_reinit', record(4, 0, 0, 0, 6, 5, 32, fmt=2) + ONE * 40 + REINIT + ONE * 8

    # Refusals and time outside the data model.
    yield 'type5', record(5, 0, 4, 4) + ONE * 2 + END
    yield 'type65535', record(65535, 0, 4, 4) + ONE + REINIT
    yield 'null_dst', record(0, 0, 4, 4, nulls=0xF8) + ONE + END
    yield 'null_mask', record(4, 0, 0, 0, 4, 4, 32, nulls=0xFB, fmt=2) + ONE
    yield 'null_format', record(4, 0, 0, 0, 4, 4, 32, nulls=0xFC, fmt=2) + ONE
    yield 'time_nan_inf', record(2) + NAN + NEG_INF + ONE + raw(3.4e38) + INF + INF
    yield 'time_backwards', record(0, 0, 8, 8, 16, 2, 32) + ONE * 5 + MINUS_ONE * 3 + ONE * 6 + END + ONE
    yield 'end_early', record(1, 2, 4, 8, 4, 12, 24) + QUARTER * 3 + END + ONE + INF
    yield 'odd_depths', record(0, 0, 4, 4, 8, 3, 40) + ONE * 5
    yield 'wide_blinds', record(0, 0, 2, 2, 513, 3, 32) + ONE + INF
    yield 'wide_mask_rows', record(4, 0, 0, 3, 513, 4, 32, fmt=2, mask_mode=0, key_share=2) + ONE * 3 + INF
    yield 'zero_size', record(3, 0, 0, 0, 0, 5, 32) + ONE * 3
    yield 'negative_size', record(2, 0, 0, 0, -1, -32768, 32) + ONE * 3


def main():
    out = os.path.join(HERE, 'corpus')
    os.makedirs(out, exist_ok=True)
    for name, data in seeds():
        with open(os.path.join(out, name), 'wb') as f:
            f.write(data)
    return 0


if __name__ == '__main__':
    sys.exit(main())
