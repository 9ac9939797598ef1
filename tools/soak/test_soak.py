# The soak check's own arithmetic and counts (tools/soak/soak.py), on generated series of the
# resident memory shaped as the program's 10-s heap trim shapes it, and on a fake X server.
import argparse
import os
import random
import statistics
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import soak  # noqa: E402

MB = 1024   # kB


def resident(minutes, seed, period_s, kept=lambda t: 0.0, passing=lambda t: 0.0, tail_s=0.0):
    """The program's resident memory over `minutes` of load and the `tail_s` it runs on after it,
    (seconds, kB): sampled every RSS_SAMPLE_S or so, and noted just after each heap trim. Every
    `period_s` (give or take a quarter second) the trim hands back the freed pages: the memory
    falls to a level that wanders by 0.3 MB from trim to trim, plus `kept(t)` and `passing(t)`
    (kB) and any window's buffer alive at that moment. Within 1.5 s the drawing takes its
    whole-window block again (5 MB), and before the next trim the memory climbs by 1 to 12 MB more
    as the load of the minute has it, sometimes in a few jumps. Now and then a window's buffer of
    some MB lives for a second or two, and now and then the sampler is held up for a second or
    more. Returns (samples, trims, total seconds of load)."""
    rng = random.Random(seed)
    load_s = minutes * 60.0
    total = load_s + tail_s
    trims = []
    t = rng.uniform(0.0, period_s)
    while t < total + period_s:
        trims.append(t)
        t += period_s + rng.uniform(-0.25, 0.25)
    buffers = []
    t = rng.uniform(0, 20)
    while t < total:
        buffers.append((t, t + rng.uniform(0.5, 2.5), rng.uniform(1, 8) * MB))
        t += rng.uniform(5, 40)
    alive = lambda t: sum(size for start, stop, size in buffers if start <= t < stop)
    # Each trim's level, the moment the whole-window block comes back, and the climb after it: its
    # height follows the load, which changes every minute or so.
    feet, redraws, heights, shapes = [], [], [], []
    load = rng.uniform(1, 12) * MB
    for at in trims:
        if rng.random() < 0.15:
            load = rng.uniform(1, 12) * MB
        feet.append(180 * MB + rng.uniform(-0.3, 0.3) * MB + kept(at) + passing(at) + alive(at))
        redraws.append(rng.uniform(0, 1.5))
        heights.append(max(0.5 * MB, rng.gauss(load, 1.5 * MB)))
        shapes.append(rng.choice([0.5, 1.0, 2.0, "jumps"]))
    after_trims = [(at, round(v)) for at, v in zip(trims, feet) if at <= total]
    series = []
    t = rng.uniform(0, 0.5)
    k = 0
    while t <= total:
        while k + 1 < len(trims) and trims[k + 1] <= t:
            k += 1
        since = t - trims[k] if t >= trims[0] else t + period_s - trims[0]
        x = min(1.0, since / period_s)
        climb = (min(3, int(x * 4)) / 3.0) if shapes[k] == "jumps" else x ** shapes[k]
        # Between two trims, what was kept or passing then, and the buffers alive now.
        v = feet[k] - alive(trims[k]) + (5 * MB if since >= redraws[k] else 0) + heights[k] * climb + alive(t)
        v += kept(t) - kept(trims[k]) + passing(t) - passing(trims[k])
        series.append((t, round(v + rng.gauss(0, 20))))
        t += soak.RSS_SAMPLE_S + rng.uniform(0, 0.05) + (rng.uniform(1, 3) if rng.random() < 0.01 else 0.0)
    return series, after_trims, load_s


def step(at_s, size_kb):
    return lambda t: size_kb if t >= at_s else 0.0


def fails(trims, total):
    growth, _, _ = soak.kept_after_trims(trims, total / 2, total)
    return growth >= soak.BOUND_KB


class Output:
    """What soak.log() printed inside the block."""

    def __enter__(self):
        self.lines = []
        self.saved = soak.log
        soak.log = self.lines.append
        return self

    def __exit__(self, *exc):
        soak.log = self.saved

    def __str__(self):
        return "\n".join(self.lines)


def memory_rows(series):
    """memory.csv's rows every 7 s for a series of the resident memory."""
    rows = []
    for t, kb in series:
        if not rows or t >= rows[-1][0] + soak.SAMPLE_S:
            rows.append([t, kb, 150 * MB, 110 * MB, 120 * MB, 20 * MB, 500, 160 * MB, t / 60.0])
    return rows


def states(figures):
    """The verdicts of figures (name, state, what was seen)."""
    return tuple(state for _, state, _ in figures)


# The soak's other figures, each held.
HEALTHY_REST = [("points", soak.HELD, "21 logged of 21 F12 presses"), ("exports", soak.HELD, "exactly those due"),
                ("windows", soak.HELD, "0 actions unanswered"), ("exit on SIGTERM", soak.HELD, "0")]


CASES = [(minutes, period, seed) for minutes in (10, 13, 20, 30) for period in (10.0, 10.4, 11.0)
         for seed in range(8)]


class KeptGrowth(unittest.TestCase):
    def test_a_flat_run_passes_though_the_medians_of_its_saw_tooth_wander_by_the_bound(self):
        medians_moved = 0
        for minutes, period, seed in CASES:
            with self.subTest(minutes=minutes, period=period, seed=seed):
                series, trims, total = resident(minutes, seed, period)
                self.assertFalse(fails(trims, total), soak.kept_after_trims(trims, total / 2, total))
                median = lambda mark: statistics.median(v for t, v in series if mark - 120 <= t <= mark)
                medians_moved += abs(median(total) - median(total / 2)) >= soak.BOUND_KB
        # The series are as unsteady as the program's: the medians of the former check moved by
        # its bound in some of them.
        self.assertGreater(medians_moved, 0)

    def test_a_step_kept_to_the_end_fails_wherever_it_comes_in_the_last_half(self):
        for minutes, period, seed in CASES[::3]:
            total = minutes * 60.0
            half = total / 2
            for at in (half + 1, half + 0.3 * half, half + 0.7 * half, total - 60, total - 40, total - 30):
                for size in (2.5 * MB, 8 * MB):
                    with self.subTest(minutes=minutes, period=period, seed=seed, at=at, size=size):
                        _, trims, total = resident(minutes, seed, period, kept=step(at, size))
                        self.assertTrue(fails(trims, total), soak.kept_after_trims(trims, half, total))

    def test_a_growth_of_2_5_mb_over_the_last_half_fails(self):
        for minutes, period, seed in CASES[::3]:
            total = minutes * 60.0
            ramp = lambda t: max(0.0, (t - total / 2) / (total / 2)) * 2.5 * MB
            with self.subTest(minutes=minutes, period=period, seed=seed):
                _, trims, total = resident(minutes, seed, period, kept=ramp)
                self.assertTrue(fails(trims, total), soak.kept_after_trims(trims, total / 2, total))

    def test_memory_that_goes_away_again_passes_however_large(self):
        for minutes, period, seed in CASES[::3]:
            total = minutes * 60.0
            half = total / 2
            passing = {
                "a minute of 6 MB in the last half": lambda t: 6 * MB if half + 60 <= t < half + 120 else 0,
                "three minutes of 3 MB up to 30 s before the end": lambda t: 3 * MB if total - 210 <= t < total - 30 else 0,
                "20 MB for 8 s, 40 s before the end": lambda t: 20 * MB if total - 40 <= t < total - 32 else 0,
                "4 MB from before the half to the half": lambda t: 4 * MB if half - 300 <= t < half else 0,
                "4 MB handed back at three quarters": lambda t: 4 * MB if t < 1.5 * half else 0,
            }
            for name, curve in passing.items():
                with self.subTest(minutes=minutes, period=period, seed=seed, what=name):
                    _, trims, total = resident(minutes, seed, period, passing=curve)
                    self.assertFalse(fails(trims, total), soak.kept_after_trims(trims, half, total))

    def test_growth_kept_is_the_least_after_the_step_against_the_foot_at_the_half(self):
        # One trim a 10 s: the foot 100 MB, and 3 MB more from 500 s on, measured exactly.
        series = [(t / 2.0, (100 + (3 if t >= 1000 else 0)) * MB + (t % 20) * 100) for t in range(0, 1201)]
        growth, since, base = soak.kept_growth(series, 300, 600)
        self.assertEqual((growth, since, base), (3 * MB, 500.0, 100 * MB))

    def test_the_verdict_is_on_the_trims_where_the_program_made_them(self):
        # Flat at the trims; sampled, the whole-window block comes back before the first sample
        # after each trim from the half on: 5 MB more at the foot of the samples. The program runs
        # on 21 s after the load, two trims more.
        total, end = 600.0, 621.0
        trims = [(5.0 + 10 * k, 200 * MB, 120 * MB) for k in range(62)]
        rss = [(i / 4.0, 200 * MB + (5 * MB if i / 4.0 >= 300 or (i / 4.0 - 5) % 10 >= 1 else 0))
               for i in range(2485)]
        samples = [[7 * k, 205 * MB, 150 * MB, 110 * MB, 120 * MB, 20 * MB, 500, 160 * MB, k] for k in range(89)]
        with Output():
            self.assertEqual(states(soak.report_memory(samples, rss, trims, total, end)), (soak.HELD, soak.HELD))
            self.assertEqual(states(soak.report_memory(samples, rss, [], total, end, trims_seen=False)),
                             (soak.NOT_JUDGED, soak.FAILED))

    def test_a_step_in_the_loads_last_seconds_is_judged_on_the_trims_after_the_load(self):
        # The program runs on after the load until two trims have come after its end.
        for minutes, period, seed in CASES[::6]:
            total = minutes * 60.0
            tail = 2 * period + 1
            for before_end in (20, 15, 10, 5, 1):
                with self.subTest(minutes=minutes, period=period, seed=seed, before_end=before_end):
                    series, trims, _ = resident(minutes, seed, period, kept=step(total - before_end, 2.5 * MB),
                                                tail_s=tail)
                    trims = [(t, kb, 100 * MB) for t, kb in trims]
                    with Output() as out:
                        self.assertEqual(states(soak.report_memory(memory_rows(series), series, trims, total,
                                                                   total + tail)), (soak.HELD, soak.FAILED))
                    self.assertIn("the whole load", str(out))
                    # Seen only to the load's end, the same run cannot show such a step: it says
                    # so, and the memory kept does not hold.
                    with Output() as out:
                        figures = soak.report_memory(memory_rows(series), [r for r in series if r[0] <= total],
                                                     [r for r in trims if r[0] <= total], total, total)
                    self.assertIn("NOT JUDGED: a step kept from after", str(out))
                    self.assertIn(states(figures), [(soak.HELD, soak.FAILED), (soak.HELD, soak.NOT_JUDGED)])
                    if states(figures)[1] == soak.NOT_JUDGED:
                        self.assertRegex(soak.verdict(figures)[0], r"^soak: NOT JUDGED \(memory kept not judged: "
                                                                  r"a step kept from after [0-9.]+ min")

    def test_a_run_whose_heap_trims_stop_or_never_come_fails_on_its_trims(self):
        total, period = 600.0, 10.0
        # The run goes on after the load until two trims have come after its end (21 s at most
        # here), or, where they do not come, for the most it waits for them; under heaptrack for
        # the samples it needs.
        end, no_trims_end, heaptrack_end = (total + 2 * period + 1, total + soak.TAIL_MAX_S,
                                            total + soak.HEAPTRACK_TAIL_S)
        held, failed, unjudged = soak.HELD, soak.FAILED, soak.NOT_JUDGED
        for seed in range(4):
            flat, flat_trims, _ = resident(10, seed, period, tail_s=soak.TAIL_MAX_S)
            leak, leak_trims, _ = resident(10, seed, period, kept=step(0.75 * total + 5, 10 * MB),
                                           tail_s=soak.TAIL_MAX_S)
            # Held up for 33 s from 3 s after the load's end: its resident memory stands still, it
            # makes no trim.
            still_from, still_to = total + 3, total + 36
            at = max(v for t, v in flat if t <= still_from)
            stood = [(t, at if still_from <= t <= still_to else v) for t, v in flat]
            with_use = lambda trims: [(t, kb, 100 * MB) for t, kb in trims]
            flat_trims, leak_trims = with_use(flat_trims), with_use(leak_trims)
            middle = len(flat_trims) // 2
            cases = [
                # what, resident memory, trims, whether they can be seen, the run's end, the heap
                # trims' and the memory kept's verdict, said
                ("every trim", flat, flat_trims, True, end, held, held, "bound 30 s: within"),
                ("one trim missed", flat, flat_trims[:middle] + flat_trims[middle + 1:], True, end, held, held,
                 "within"),
                ("cut at three quarters, 10 MB kept after", leak,
                 [r for r in leak_trims if r[0] < 0.75 * total], True, no_trims_end, failed, failed,
                 "EXCEEDED (the program stopped"),
                ("cut at three quarters, flat", flat, [r for r in flat_trims if r[0] < 0.75 * total], True,
                 no_trims_end, failed, held, "EXCEEDED (the program stopped"),
                ("none", flat, [], True, no_trims_end, failed, held, "EXCEEDED (the program stopped"),
                ("the first 40 s after the load's start", flat, [r for r in flat_trims if r[0] >= 40], True, end,
                 failed, held, "EXCEEDED"),
                ("none from 20 s before the load's end", flat, [r for r in flat_trims if r[0] <= total - 20], True,
                 no_trims_end, failed, held, "EXCEEDED"),
                ("held up 33 s after the load", stood,
                 [r for r in flat_trims if not still_from <= r[0] <= still_to], True, no_trims_end, failed, held,
                 "EXCEEDED"),
                # The trims' report and the sampler both cut off 40 s before the load's end: no step
                # of its last seconds can be seen.
                ("trims and samples cut 40 s before the load's end", [r for r in flat if r[0] <= total - 40],
                 [r for r in flat_trims if r[0] <= total - 40], True, no_trims_end, failed, unjudged, "EXCEEDED"),
                ("under heaptrack", flat, [], False, heaptrack_end, unjudged, held, "heap trims: NOT JUDGED"),
                ("under heaptrack, 10 MB kept from three quarters", leak, [], False, heaptrack_end, unjudged, failed,
                 "heap trims: NOT JUDGED"),
            ]
            for what, series, trims, seen, until, trimming, kept, said in cases:
                with self.subTest(seed=seed, what=what):
                    series = [r for r in series if r[0] <= until]
                    with Output() as out:
                        figures = soak.report_memory(memory_rows(series), series, trims, total, until, seen)
                    self.assertEqual(states(figures), (trimming, kept), str(out))
                    self.assertIn(said, str(out))
                    if what.startswith("cut") and "10 MB" in what:
                        # The samples show what the trims no longer did.
                        self.assertRegex(str(out), r"sampled four times a second.*bound < 2.0 MB: EXCEEDED")
                    # The verdict names the trims when they failed or were not judged, the memory
                    # kept when it failed or was not judged, and nothing else.
                    line, status = soak.verdict(figures + HEALTHY_REST)
                    self.assertEqual("heap trims" in line, trimming != held, line)
                    self.assertEqual("memory kept" in line, kept != held, line)
                    self.assertEqual(status, 1 if failed in (trimming, kept) else 3 if unjudged in (trimming, kept)
                                     else 0, line)
                    if trimming == failed:
                        self.assertRegex(line, r"^soak: FAILED \(heap trims: [0-9]+ s without one \([0-9.]+ to "
                                               r"[0-9.]+ min\), bound 30 s")
                    if kept == unjudged:
                        self.assertIn("memory kept not judged: a step kept from after", line)

    def test_the_longest_span_without_a_trim(self):
        rows = [
            ([], (0, 100)),
            ([5, 15, 25, 35, 45, 55, 65, 75, 85, 95], (5, 15)),
            ([10, 20, 50, 60, 70, 80, 90], (20, 50)),
            ([10, 20, 30], (30, 100)),
            ([-5, 40, 50, 60, 70, 80, 90, 99, 130], (0, 40)),
        ]
        for times, span in rows:
            with self.subTest(times=times):
                self.assertEqual(soak.trim_gap(times, 0, 100), span)


def kof(points, tail=b""):
    """An export as the program writes it in KOF: two header lines, then a line a point (its
    number, its code (none, as F12 logs it), X ending in column 36, Y, Z, the time); `tail` after
    them."""
    lines = [" 00 Application: Halvoric Tervio 1.0.0.0", " 00 Machine ID: DEMO-1"]
    for n in points:
        lines.append("%-15s%21.3f%12.3f%9.3f     2025-12-17 13:%02d:%02d" %
                     (" 05 %d" % n, 6580100.0 + n, 674200.0 + n, 27.0, n // 60 % 60, n % 60))
    return ("\r\n".join(lines) + "\r\n").encode() + tail


def export(first, last, held=None, day=17, server="same", tail=b""):
    """One export in the project's Logs, named for points `first` to `last` on the `day`th, holding
    those (or `held`), and on the FTP server the same (`server` "same"), other bytes ("other") or
    nothing (None): (name, (bytes in Logs, bytes on the server))."""
    data = kof(range(first, last + 1) if held is None else held, tail)
    remote = {"same": data, "other": data + b" 05 99\r\n", None: None}[server]
    return "DEMO-1_%d-%d_%d.12.2025.kof" % (first, last, day), (data, remote)


def exports(*made):
    """{name: (bytes in Logs, bytes on the server)} of exports, each export() or (first, last)."""
    return dict(m if isinstance(m[0], str) else export(*m) for m in made)


class Exports(unittest.TestCase):
    def test_the_exports_are_exactly_those_due_by_the_points_they_hold(self):
        twelve = lambda *skip: [n for n in range(4, 14) if n not in skip]
        rows = [
            # what, files in Logs (and on the server), points, ends the first can have, right, said
            ("a 10-minute run", [(1, 3), (4, 13)], 21, [3], True, "2 of them byte-identical"),
            ("the hourly check at either of two points", [(1, 2), (3, 12), (13, 22)], 23, [2, 3], True, "3 due"),
            ("only the first: fewer than 10 points after it", [(1, 3)], 12, [3], True, "1 due"),
            ("the hourly export missing, 2 of 3 due", [(4, 13), (14, 23)], 23, [3], False, "missing: points 1-3"),
            ("a 10-point export missing", [(1, 3), (14, 23)], 23, [3], False, "missing: points 4-13"),
            ("the last one missing", [(1, 3), (4, 13)], 23, [3], False, "missing: points 14-23"),
            ("one more than due", [(1, 3), (4, 13), (14, 21)], 21, [3], False,
             "not due: DEMO-1_14-21_17.12.2025.kof (points 14-21)"),
            ("one of other points", [(1, 3), (4, 12)], 21, [3], False, "missing: points 4-13"),
            ("the first at a point the check cannot have come", [(1, 5), (6, 15)], 21, [2, 3], False, "missing"),
            ("one not on the server", [(1, 3), export(4, 13, server=None)], 21, [3], False,
             "DEMO-1_4-13_17.12.2025.kof: not on the FTP server"),
            ("one not the same on the server", [(1, 3), export(4, 13, server="other")], 21, [3], False,
             "DEMO-1_4-13_17.12.2025.kof: not the same on the FTP server"),
            ("one on the server only", [(1, 3), (4, 13), ("DEMO-1_14-21_17.12.2025.kof", (None, kof(range(14, 22))))],
             21, [3], False, "DEMO-1_14-21_17.12.2025.kof: on the FTP server only"),
            ("a file of another name", [(1, 3), (4, 13), ("notes.txt", (b"notes\r\n", b"notes\r\n"))], 21, [3], False,
             "notes.txt: not an export's name"),
            ("none at all", [], 21, [3], False, "missing: points 1-3, 4-13"),
            ("an export without one of its points, in Logs and on the server", [(1, 3), export(4, 13, twelve(8))],
             21, [3], False, "DEMO-1_4-13_17.12.2025.kof: without points 8"),
            ("an export without its last point", [(1, 3), export(4, 13, twelve(13))], 21, [3], False,
             "without points 13"),
            ("a point in two exports", [(1, 3), export(4, 13, [3] + twelve())], 21, [3], False,
             "points 3 in 2 exports: DEMO-1_1-3_17.12.2025.kof, DEMO-1_4-13_17.12.2025.kof"),
            ("the same points exported a second time", [(1, 3), (4, 13), export(1, 3, day=18)], 21, [3], False,
             "points 1-3 in 2 exports"),
            ("a point twice in one export", [(1, 3), export(4, 13, twelve() + [9])], 21, [3], False,
             "points 9 in it more than once"),
            ("the next ten points under the name of those due", [(1, 3), export(4, 13, range(14, 24)), (14, 23)],
             23, [3], False, "with points 14-23, beyond its name's"),
            ("a line that is no point", [(1, 3), export(4, 13, tail=b"garbage\r\n")], 21, [3], False,
             "1 line neither a point nor the header"),
        ]
        for what, made, points, ends, right, said in rows:
            with self.subTest(what=what):
                with Output() as out:
                    name, state, seen = soak.report_exports(exports(*made), points, ends)
                self.assertEqual((name, state), ("exports", soak.HELD if right else soak.FAILED), str(out))
                self.assertEqual("WRONG" in str(out), not right, str(out))
                self.assertIn(said, str(out))

    def test_the_points_of_an_export_as_the_program_writes_it(self):
        self.assertEqual(soak.exported_points(kof([1, 2, 3, 12345])), ([1, 2, 3, 12345], 0))
        self.assertEqual(soak.exported_points(kof([4, 5], tail=b" 05 x\r\n\r\n")), ([4, 5], 1))

    def test_the_first_hourly_check_holds_the_points_logged_by_its_minute(self):
        # Launched at 100 s, the main window at 105 s; F12 at the start-up, then every 30 s, each
        # point in the log a second after its press.
        presses = [106.0, 108.0] + [108.0 + 30 * k for k in range(1, 20)]
        seen = [(p + 1.0, i + 1) for i, p in enumerate(presses)]
        rows = [
            # what, presses, seen, ends
            ("points before the first minute", presses, seen, [3, 4]),
            ("a press just after its latest moment", [106.0, 108.0, 174.5], seen[:2] + [(175.5, 3)], [2]),
            ("no point before the first minute", [170.0, 200.0, 230.0], [(171.0, 1), (201.0, 2), (231.0, 3)],
             [1, 2, 3]),
        ]
        for what, pressed, logged, ends in rows:
            with self.subTest(what=what):
                self.assertEqual(soak.hourly_export_ends(100.0, 105.0, logged, pressed, len(pressed), 800.0), ends)


class FakeX:
    """The program's question after F12 ("Bad accuracy, save anyway?"), answered by Return; the
    point is logged only once the receiver's positions are in, from the `ready`th answer on."""

    def __init__(self, ready):
        self.ready = ready
        self.asking = False
        self.answers = 0
        self.logged = 0

    def shown(self):
        return 1 + self.asking

    def key(self, name, modifier=None):
        if name == "F12":
            self.asking = True
        elif name in ("Return", "Escape") and self.asking:
            self.asking = False
            self.answers += 1
            self.logged += name == "Return" and self.answers >= self.ready


class StartUp(unittest.TestCase):
    def test_presses_before_the_program_can_log_count_neither_as_presses_nor_as_questions(self):
        run = soak.Soak(argparse.Namespace(build="build/run", out="build/run/soak"))
        run.x = FakeX(ready=2)
        run.base_windows = 1
        run.points = lambda: run.x.logged
        run.wait_started()
        self.assertEqual((run.x.logged, run.actions["F12"], run.actions["asked"], run.actions["unanswered"]),
                         (1, 1, 1, 0))


if __name__ == "__main__":
    unittest.main()
