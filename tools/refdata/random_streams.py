"""The random streams written again from their rule, for the random-stream tests.

A stream per id, made on first use with the next start seed (1 at the start and after a clear,
or what a set start seed gives, counting up by one with 32-bit wrap-around); each draw steps the
stream's seed to seed * 134775813 + 1 on 32 bits, then gives floor(seed * range / 2**32) for a
whole number (the range taken as an unsigned 32-bit number, the result as a signed one) or
seed / 2**32 for a real.

    random_streams.py OUTPUT_FILE
Lines, tab-separated, replayed in order by the test:
    int   id  range  expected whole number
    real  id  expected real (Python's repr, exact)
    clear
    seed  value
"""
import random
import sys

MASK = 0xFFFFFFFF


def signed(v):
    v &= MASK
    return v - (1 << 32) if v >= 1 << 31 else v


class Streams:
    def __init__(self):
        self.clear()

    def clear(self):
        self.seeds = {}
        self.next_seed = 1

    def step(self, stream_id):
        if stream_id not in self.seeds:
            self.seeds[stream_id] = self.next_seed & MASK
            self.next_seed = signed(self.next_seed + 1)
        self.seeds[stream_id] = (self.seeds[stream_id] * 134775813 + 1) & MASK
        return self.seeds[stream_id]


rnd = random.Random(7)
ids = [0, 1, 2, 3, 7, 42, -1, -7, 2**31 - 1, -2**31, 1000, 123456]
ranges = [0, 1, 2, 3, 10, 100, 360, 1000, 2**31 - 1, -1, -2**31, -100]
model = Streams()
with open(sys.argv[1], "w") as out:
    for n in range(6000):
        r = rnd.random()
        if r < 0.003:
            model.clear()
            print("clear", file=out)
            continue
        if r < 0.006:
            value = rnd.choice([0, 1, -5, 2**31 - 1, -2**31, rnd.randint(-2**31, 2**31 - 1)])
            model.next_seed = value
            print(f"seed\t{value}", file=out)
            continue
        stream = rnd.choice(ids) if rnd.random() < 0.9 else rnd.randint(-2**31, 2**31 - 1)
        seed = model.step(stream)
        if r < 0.5:
            span = rnd.choice(ranges)
            print(f"int\t{stream}\t{span}\t{signed((seed * (span & MASK)) >> 32)}", file=out)
        else:
            print(f"real\t{stream}\t{seed / 2**32!r}", file=out)
