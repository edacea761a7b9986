"""The shared arrays' operations (add with its duplicate rule, insertion, deletion, sorted insertion,
appending with a shared joint, search with and without a tolerance, reversal, swapping, comparison
of chains) modelled again in Python from their rules, and run on random sequences of operations.

    arrays.py OUTPUT_FILE
Tab-separated lines, one per operation, replayed in order by the test on one array per kind:
    kind  operation  arguments (,-separated)  result  the array after the operation
kind: xy (chain of x,y), xyz (x,y,z), pt (integer pixel points), d (reals), i (integers),
poly (chains of x,y). An array is written as its elements separated by ";", an element's members
by ","; a poly array is its count of chains, ":", then its chains separated by "|". Results: an integer, 1/0 for Booleans, "-"
for none. Values are drawn from a few small numbers so that equal and near points are common.
"""
import random
import sys

OUT = sys.argv[1]
rnd = random.Random(1137)
rows = []
SMALL = [0.0, -0.0, 0.5, 1.0, 1.25, 2.0, 2.5, 3.0, -1.0]


def val():
    return rnd.choice(SMALL)


def ival():
    return rnd.randint(-3, 5)


def fmt_el(e):
    if isinstance(e, tuple):
        return ",".join(repr(float(v)) if isinstance(v, float) else str(v) for v in e)
    return repr(e) if isinstance(e, float) else str(e)


def fmt(a):
    return ";".join(fmt_el(e) for e in a)


def emit(kind, op, args, result, state):
    res = "-" if result is None else (str(int(result)) if isinstance(result, bool) else str(result))
    rows.append("\t".join([kind, op, ",".join(fmt_el(a) for a in args), res, state]))


class Util:
    def __init__(self):
        self.allowduplicates = False

    def add_pt(self, a, p, tol=None):
        if not self.allowduplicates and a:
            last = a[-1]
            same = all(abs(p[k] - last[k]) < tol for k in range(2)) if tol is not None else last == p
            if same:
                return len(a) - 1
        a.append(p)
        return len(a) - 1

    def insert_pt(self, a, prior, p):
        if prior >= len(a) - 1:
            self.add_pt(a, p)
        else:
            a.insert(max(prior, -1) + 1, p)

    def insert_plain(self, a, prior, v):
        if prior >= len(a) - 1:
            a.append(v)
        else:
            a.insert(max(prior, -1) + 1, v)

    @staticmethod
    def stop(keys, value, lowest_first):
        for i, k in enumerate(keys):
            if (k > value) if lowest_first else (k < value):
                return i
        return -1

    def add_sorted_d(self, a, v, lowest_first, dups):
        if not a:
            a.append(v)
            return 0
        i = self.stop(a, v, lowest_first)
        if i >= 0:
            if not dups and i > 0 and a[i - 1] == v:
                return i
            a.insert(i, v)
            return i
        if not dups and a[-1] == v:
            return len(a) - 1
        a.append(v)
        return len(a) - 1

    def add_sorted_xyz(self, a, x, y, u):
        i = self.stop([p[2] for p in a], u, True)
        if i < 0:
            return self.add_pt(a, (x, y, u))
        if i > 0 and a[i - 1][2] == u:
            return i
        a.insert(i, (x, y, u))
        return i

    def add_sorted_xu(self, a, x, u, lowest_first, dups):
        kept = self.allowduplicates
        self.allowduplicates = dups
        try:
            if not a:
                return self.add_pt(a, (x, u))
            i = self.stop([p[1] for p in a], u, lowest_first)
            if i < 0:
                return self.add_pt(a, (x, u))
            if i > 0 and a[i - 1][1] == u and not dups:
                return i
            a.insert(i, (x, u))
            return i
        finally:
            self.allowduplicates = kept

    def add_sorted_pt(self, a, x, y):
        i = self.stop([p[0] for p in a], x, True)
        if i < 0:
            return self.add_pt(a, (x, y))
        a.insert(i, (x, y))
        return i

    @staticmethod
    def append(a, src, rev):
        if not src:
            return
        items = list(reversed(src)) if rev else list(src)
        if a and a[-1] == items[0]:
            items = items[1:]
        a.extend(items)

    @staticmethod
    def index_of(a, pred):
        for i, e in enumerate(a):
            if pred(e):
                return i
        return -1

    @staticmethod
    def duplicate(a, b):
        if len(a) != len(b):
            return False, False
        if all(a[i] == b[i] for i in range(len(a))):
            return True, False
        if all(a[i] == b[len(a) - 1 - i] for i in range(len(a))):
            return True, True
        return False, False


u = Util()


def run_points(kind, n_ops, make, integer=False):
    a = []
    for _ in range(n_ops):
        op = rnd.choice(["add", "add", "addtol", "insert", "delete", "addSorted", "append", "reverse",
                         "indexOf", "indexSnap", "duplicate", "swap", "clear"] if not integer else
                        ["add", "add", "insert", "delete", "addSorted", "append", "reverse", "indexOf", "indexX"])
        if kind == "xyz" and op in ("addtol", "append", "duplicate"):
            op = "add"
        if op == "clear" and rnd.random() < 0.7:
            op = "add"
        res = None
        args = []
        if op == "add":
            p = make()
            args = [p]
            res = u.add_pt(a, p)
        elif op == "addtol":
            p, tol = make(), rnd.choice([0.25, 0.5, 1.0])
            args = [p, tol]
            res = u.add_pt(a, p, tol)
        elif op == "insert":
            prior, p = rnd.randint(-1, len(a) + 1), make()
            args = [prior, p]
            u.insert_pt(a, prior, p)
        elif op == "delete":
            idx = rnd.randint(-1, len(a))
            args = [idx]
            if 0 <= idx < len(a):
                del a[idx]
        elif op == "addSorted":
            p = make()
            if kind == "xy":
                lf, dups = rnd.random() < 0.7, rnd.random() < 0.5
                args = [p, int(lf), int(dups)]
                res = u.add_sorted_xu(a, p[0], p[1], lf, dups)
            elif kind == "xyz":
                args = [p]
                res = u.add_sorted_xyz(a, *p)
            else:
                args = [p]
                res = u.add_sorted_pt(a, *p)
        elif op == "append":
            src = [make() for _ in range(rnd.randint(0, 3))]
            if a and src and rnd.random() < 0.5:
                src[0] = a[-1]
            if a and src and rnd.random() < 0.3:
                src[-1] = a[-1]
            rev = rnd.random() < 0.5
            args = [int(rev)] + src
            u.append(a, src, rev)
        elif op == "reverse":
            a.reverse()
        elif op == "indexOf":
            p = rnd.choice(a) if a and rnd.random() < 0.6 else make()
            args = [p]
            res = u.index_of(a, lambda e: e == p)
        elif op == "indexX":
            x = make()[0]
            args = [x]
            res = u.index_of(a, lambda e: e[0] == x)
        elif op == "indexSnap":
            p, snap = make(), rnd.choice([0.0, 0.25, 0.5, 1.0])
            args = [p, snap]
            if kind == "xyz":
                res = u.index_of(a, lambda e: abs(e[0] - p[0]) <= snap and abs(e[1] - p[1]) <= snap and e[2] == p[2])
            else:
                res = u.index_of(a, lambda e: abs(e[0] - p[0]) <= snap and abs(e[1] - p[1]) <= snap)
        elif op == "duplicate":
            b = list(a)
            r = rnd.random()
            if r < 0.4:
                b.reverse()
            elif r < 0.6 and b:
                b[rnd.randrange(len(b))] = make()
            elif r < 0.7:
                b.append(make())
            same, rev = u.duplicate(a, b)
            args = [0] + b
            res = int(same) * 2 + int(rev)
        elif op == "swap":
            if len(a) < 1:
                continue
            i, j = rnd.randrange(len(a)), rnd.randrange(len(a))
            args = [i, j]
            a[i], a[j] = a[j], a[i]
        elif op == "clear":
            a.clear()
        emit(kind, op, args, res, fmt(a))


def run_numbers(kind, n_ops):
    a = []
    make = (lambda: rnd.choice(SMALL)) if kind == "d" else ival
    for _ in range(n_ops):
        op = rnd.choice(["add", "insert", "delete", "addSorted", "addSorted", "append", "reverse", "indexOf",
                         "inTol", "swap"])
        res = None
        args = []
        if op == "add":
            v = make()
            args = [v]
            a.append(v)
            res = len(a) - 1
        elif op == "insert":
            prior, v = rnd.randint(-1, len(a) + 1), make()
            args = [prior, v]
            u.insert_plain(a, prior, v)
        elif op == "delete":
            idx = rnd.randint(-1, len(a))
            args = [idx]
            if 0 <= idx < len(a):
                del a[idx]
        elif op == "addSorted":
            # Sorted insertion is used on arrays kept in order; the sequence keeps to one order.
            v, dups = make(), rnd.random() < 0.5
            lf = kind == "d"
            args = [v, int(lf), int(dups)]
            if kind == "d":
                if a != sorted(a):
                    a.sort()
                    emit(kind, "set", list(a), None, fmt(a))
                res = u.add_sorted_d(a, v, lf, dups)
            else:
                if a != sorted(a, reverse=True):
                    a.sort(reverse=True)
                    emit(kind, "set", list(a), None, fmt(a))
                if dups or v not in a:
                    res = u.add_sorted_d(a, v, lf, True)
                else:
                    res = "?"  # left to the implementer
        elif op == "append":
            src = [make() for _ in range(rnd.randint(0, 3))]
            if a and src and rnd.random() < 0.5:
                src[0] = a[-1]
            rev = rnd.random() < 0.5
            args = [int(rev)] + src
            u.append(a, src, rev)
        elif op == "reverse":
            a.reverse()
        elif op == "indexOf":
            v = make()
            args = [v]
            res = u.index_of(a, lambda e: e == v)
        elif op == "inTol":
            if kind != "d":
                continue
            v, tol = make(), rnd.choice([0.0, 0.25, 0.5])
            args = [v, tol]
            res = int(any(abs(e - v) <= tol for e in a))
        elif op == "swap":
            if not a:
                continue
            i, j = rnd.randrange(len(a)), rnd.randrange(len(a))
            args = [i, j]
            a[i], a[j] = a[j], a[i]
        emit(kind, op, args, res, fmt(a))


def run_poly(n_ops):
    a = []
    for _ in range(n_ops):
        op = rnd.choice(["addAt", "addAt", "addAt", "insert", "delete", "swap", "addChain"])
        args = []
        res = None
        if op == "addAt":
            idx, p = rnd.randint(0, len(a) + 1), (val(), val())
            args = [idx, p]
            while len(a) < idx + 1:
                a.append([])
            u.add_pt(a[idx], p)
        elif op == "insert":
            prior = rnd.randint(-1, len(a) + 1)
            chain = [(val(), val()) for _ in range(rnd.randint(0, 2))]
            args = [prior] + chain
            u.insert_plain(a, prior, chain)
        elif op == "delete":
            idx = rnd.randint(-1, len(a))
            args = [idx]
            if 0 <= idx < len(a):
                del a[idx]
        elif op == "swap":
            if not a:
                continue
            i, j = rnd.randrange(len(a)), rnd.randrange(len(a))
            args = [i, j]
            a[i], a[j] = a[j], a[i]
        elif op == "addChain":
            chain = [(val(), val()) for _ in range(rnd.randint(0, 2))]
            rev = rnd.random() < 0.5
            args = [int(rev)] + chain
            a.append(list(reversed(chain)) if rev else list(chain))
            res = None if rev else len(a) - 1
        emit("poly", op, args, res, str(len(a)) + ":" + "|".join(fmt(c) for c in a))


for _ in range(12):
    run_points("xy", 40, lambda: (val(), val()))
    run_points("xyz", 40, lambda: (val(), val(), val()))
    run_points("pt", 40, lambda: (ival(), ival()), integer=True)
    run_numbers("d", 40)
    run_numbers("i", 40)
    run_poly(30)
    for k in ("xy", "xyz", "pt", "d", "i", "poly"):
        rows.append("\t".join([k, "restart", "", "-", ""]))

with open(OUT, "w", encoding="utf-8") as f:
    f.write("\n".join(rows) + "\n")
