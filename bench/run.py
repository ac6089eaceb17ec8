"""Runs every benchmark in one go inside the stand-in world and prints one table of ratios.

Each subject is measured side by side with its floor in the same run, in alternating order, so
that the noise of a shared machine falls on both; the table shows medians, and each ratio is the
median of the ratios of the pairs that ran in the same round.
Called by scripts/bench, inside the sandbox, with an X display.
"""
import argparse
import json
import os
import platform
import statistics
import subprocess
import sys
import tempfile
import time

MB = 1 << 20


def run_json(cmd, timeout=900, env=None):
    """Runs one measured process; returns its JSON line and its own rusage."""
    proc = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
    out, err = proc.communicate(timeout=timeout)
    if proc.returncode != 0:
        raise SystemExit(f"bench: {' '.join(cmd)} failed ({proc.returncode}): {out!r} {err!r}")
    return json.loads(out.decode().strip().splitlines()[-1])


def alternate(rounds, cases):
    """Yields (round, name, case) with the order of the cases turned each round."""
    names = list(cases)
    for r in range(rounds):
        shift = r % len(names)
        for name in names[shift:] + names[:shift]:
            yield r, name, cases[name]


def median(values):
    return statistics.median(values) if values else float("nan")


def paired(subject, floor):
    """The median of the ratios round by round: each pair ran next to each other."""
    return median([a / b for a, b in zip(subject, floor)])


class Table:
    def __init__(self):
        self.rows = []
        self.notes = []

    def add(self, item, subject, floor, ratio, goal, met):
        self.rows.append((item, subject, floor, ratio, goal,
                          "-" if met is None else ("met" if met else "MISSED")))

    def markdown(self):
        head = ("item", "subject", "floor", "ratio", "goal", "")
        lines = ["| " + " | ".join(head) + " |", "|" + "---|" * len(head)]
        lines += ["| " + " | ".join(row) + " |" for row in self.rows]
        return "\n".join(lines + [""] + self.notes if self.notes else lines)


def shell_overhead(bench, table, quick):
    reps = 8 if quick else 30
    out = subprocess.run(
        [f"{bench}/bench_shell", f"--benchmark_repetitions={reps}",
         "--benchmark_enable_random_interleaving=true", "--benchmark_min_time=0.1",
         "--benchmark_format=json"],
        check=True, capture_output=True, text=True).stdout
    times = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("run_type") == "iteration":
            times.setdefault(b["run_name"], []).append(b["real_time"])
    floor = median(times["floor/posix_spawn+wait"])
    for name, label in (("shell", 'shell("true")'),
                        ("shell_timeout", 'runShell("true", 30 s), as the programs call it')):
        t = median(times[name])
        table.add(f"1. {label} vs posix_spawn+wait of zsh -c true", f"{t:.0f} us",
                  f"{floor:.0f} us", f"{t / floor:.3f}x",
                  "<= 1.05x" if name == "shell" else "(info)",
                  t / floor <= 1.05 if name == "shell" else None)


def make_data(data):
    """256 MiB of zeros and 256 MiB of status-like UTF-8 text, made once per build tree."""
    os.makedirs(data, exist_ok=True)
    zero, text = os.path.join(data, "zero.bin"), os.path.join(data, "text.txt")
    size = 256 * MB
    if not os.path.exists(zero) or os.path.getsize(zero) != size:
        with open(zero + ".new", "wb") as f:
            f.truncate(size)
        os.replace(zero + ".new", zero)
    if not os.path.exists(text) or os.path.getsize(text) != size:
        block = "".join(f"peer-{i:06d}  10.147.20.{i % 250:<3}  relayed  {i % 97:>2} ms  größe ✓\n"
                        for i in range(20000)).encode()
        with open(text + ".new", "wb") as f:
            left = size
            while left:
                f.write(block[:left])
                left -= min(left, len(block))
        os.replace(text + ".new", text)
    return zero, text


def throughput(bench, data, table, quick):
    zero, text = make_data(data)
    tool = f"{bench}/bench_throughput"
    cases = {
        "zero": [tool, "shell", "head -c 256M /dev/zero"],
        "zero-floor": [tool, "floor", "/usr/bin/cat", zero],
        "zero-keep": [tool, "keep", "/usr/bin/cat", zero],
        "text": [tool, "shell", f"cat '{text}'"],
        "text-floor": [tool, "floor", "/usr/bin/cat", text],
        "text-keep": [tool, "keep", "/usr/bin/cat", text],
    }
    speed, peak = {}, {}
    for _, name, cmd in alternate(3 if quick else 9, cases):
        r = run_json(cmd)
        if r["bytes"] != 256 * MB:
            raise SystemExit(f"bench: {name} read {r['bytes']} bytes")
        speed.setdefault(name, []).append(r["bytes"] / r["seconds"])
        peak[name] = max(peak.get(name, 0), r["maxrss_kb"] * 1024)
    for kind, label in (("zero", 'shell("head -c 256M /dev/zero")'),
                        ("text", "shell(\"cat\" of 256 MiB of UTF-8 text)")):
        s, f, k = (median(speed[kind + x]) for x in ("", "-floor", "-keep"))
        vs_floor = paired(speed[kind], speed[kind + "-floor"])
        vs_keep = paired(speed[kind], speed[kind + "-keep"])
        table.add(f"2. {label}: bytes/s vs cat into a pipe, read and dropped",
                  f"{s / MB:.0f} MiB/s", f"{f / MB:.0f} MiB/s", f"{vs_floor:.2f}x", "(info)",
                  None)
        table.add(f"2. {label}: bytes/s vs cat into a pipe, read and kept in one string",
                  f"{s / MB:.0f} MiB/s", f"{k / MB:.0f} MiB/s", f"{vs_keep:.2f}x", "(info)", None)
        ratio = peak[kind] / (256 * MB)
        table.add(f"2. {label}: peak RSS vs output size", f"{peak[kind] / MB:.0f} MiB",
                  "256 MiB", f"{ratio:.2f}x", "<= 2.2x", ratio <= 2.2)


def status_command_ms():
    began = time.monotonic()
    subprocess.run(["/bin/zsh", "-c", "/opt/local/zorv/bin/zorv -s"], stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, check=False)
    return (time.monotonic() - began) * 1000


PROGRAMS = ("zorvinfo", "ZORVApp-arm64", "ZORVApp-x86_64", "zorvAlert", "zorvAlert-compact")


def spread(ratios):
    """The middle half of the paired ratios, and how many pairs there were."""
    if len(ratios) < 4:
        return f"n={len(ratios)}"
    q = statistics.quantiles(ratios, n=4)
    return f"IQR {q[0]:.3f}-{q[2]:.3f}, n={len(ratios)}"


def ratio_cell(subject, floor):
    ratios = [a / b for a, b in zip(subject, floor)]
    r = median(ratios)
    return r, f"{r:.3f}x ({spread(ratios)})"


def startup_and_memory(bench, binaries, table, quick):
    """Each program against a minimal window of its own size with the same icon, both timed alike
    by DAMAGE, with the same private session bus (the sandbox's) on both sides."""
    if not os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
        raise SystemExit("bench: no session bus: run through scripts/bench (the sandbox gives one)")
    probe = f"{bench}/bench_startup"
    minimal = f"{bench}/bench_minimal_window"
    # One start of each program first: its window's size, for its floor (and warm caches).
    sizes = {}
    for name in PROGRAMS[1:]:
        r = run_json([probe, "--", f"{binaries}/{name}"])
        sizes[name] = f"{r['width']}x{r['height']}"
    # zorvinfo's floor shows the status text at the size zorvinfo showed it in the same round:
    # it runs right after zorvinfo, in the round's order.
    status = tempfile.NamedTemporaryFile("wb", prefix="zorv-bench-status.", delete=False)
    with status:
        status.write(subprocess.run(["/bin/zsh", "-c", "/opt/local/zorv/bin/zorv -s"],
                                    stdout=subprocess.PIPE, stderr=subprocess.STDOUT).stdout)
    cases = {f"floor {size}": [minimal, size] for size in sorted(set(sizes.values()))}
    cases.update({name: [f"{binaries}/{name}"] for name in PROGRAMS})
    cases["status command"] = None
    zenity = "/usr/bin/zenity"
    if os.access(zenity, os.X_OK):
        cases["zenity"] = [zenity, "--info", "--text=ZORV"]
    rounds, memory_rounds = (9, 3) if quick else (101, 7)
    frame, content, hwm, threads, icons, timeline = {}, {}, {}, {}, {}, {}

    def measure(r, name, cmd, ink):
        # Memory from the first rounds only: the wait comes after the frame, so it changes no
        # time, only the run's length.
        settle = ["--settle", "1000"] if r < memory_rounds else []
        out = run_json([probe, *settle, *ink, "--"] + cmd)
        frame.setdefault(name, []).append(out["frame_ms"])
        content.setdefault(name, []).append(out["content_ms"])
        threads.setdefault(name, []).append(out["threads"])
        icons.setdefault(name, []).append(out["icons"])
        timeline.setdefault(name, []).append(
            (out["created_ms"], out["startup_ms"], out["damaged_ms"], out["frame_ms"]))
        if settle:
            hwm.setdefault(name, []).append(out["hwm_kb"] / 1024)
        return out

    try:
        for r, name, cmd in alternate(rounds, cases):
            if cmd is None:
                content.setdefault(name, []).append(status_command_ms())
                continue
            if name != "zorvinfo":
                measure(r, name, cmd, [])
                continue
            # The status text is some hundreds of dark pixels; the first frame of zorvinfo may
            # or may not hold it yet.
            out = measure(r, name, cmd, ["--ink", "300"])
            shown = f"{out['content_width']}x{out['content_height']}"
            measure(r, "zorvinfo floor", [minimal, shown, status.name], [])
    finally:
        os.unlink(status.name)
    sizes["zorvinfo"] = "sized per round"
    zenity_ms = median(frame["zenity"]) if "zenity" in frame else None
    floor_of = {name: f"floor {sizes[name]}" for name in PROGRAMS[1:]}
    floor_of["zorvinfo"] = "zorvinfo floor"
    for name in PROGRAMS:
        floor = floor_of[name]
        t, f = median(frame[name]), median(frame[floor])
        ratio, cell = ratio_cell(frame[name], frame[floor])
        table.add(f"3. start-up to the first complete frame: {name} vs minimal Qt window with its "
                  f"icon, of its size ({sizes[name]})", f"{t:.1f} ms", f"{f:.1f} ms", cell,
                  "<= 1.10x", ratio <= 1.10)
    for name in PROGRAMS:
        t = median(frame[name])
        if zenity_ms is None:
            table.add(f"3. start-up: {name} vs zenity --info", f"{t:.0f} ms", "zenity missing",
                      "-", "< 1x", None)
        else:
            table.add(f"3. start-up: {name} vs zenity --info", f"{t:.0f} ms",
                      f"{zenity_ms:.0f} ms", f"{t / zenity_ms:.2f}x", "< 1x", t < zenity_ms)
    # Time to content: the status painted, against whichever is slower of the floor's first
    # frame (the text, at the size zorvinfo showed it) and the command alone; at the floor both
    # run at once.
    floors = [max(f, c) for f, c in zip(frame["zorvinfo floor"], content["status command"])]
    t = median(content["zorvinfo"])
    ratio, cell = ratio_cell(content["zorvinfo"], floors)
    table.add("4. time to content: zorvinfo's status painted vs max(first frame of a minimal "
              "window showing the status at the size zorvinfo showed it, zsh -c status)",
              f"{t:.1f} ms", f"{median(floors):.1f} ms", cell, "<= 1.10x", ratio <= 1.10)
    early = sum(1 for f, c in zip(frame["zorvinfo"], content["zorvinfo"]) if c == f)
    table.notes.append(f"zsh -c status alone: {median(content['status command']):.1f} ms "
                       f"(median); zorvinfo's first frame held the status in {early} of "
                       f"{len(frame['zorvinfo'])} rounds.\n")
    for name in (*PROGRAMS, "zenity"):
        if name not in hwm:
            continue
        floor = floor_of.get(name, "zorvinfo floor")
        m, f = median(hwm[name]), median(hwm[floor])
        ratio, cell = ratio_cell(hwm[name], hwm[floor])
        mine = name != "zenity"
        table.add(f"5. peak RSS 1 s after start: {name} vs minimal Qt window"
                  f"{' of its size' if mine else ''}", f"{m:.1f} MiB", f"{f:.1f} MiB", cell,
                  "<= 1.25x" if mine else "(info)", ratio <= 1.25 if mine else None)
    # Where the time goes: exec to window created, mapped, first damage, complete frame; the
    # threads the program has at its frame and the icons it sent before it.
    table.notes.append("Start-up, medians in ms from exec: window created, mapped, first damage, "
                       "complete frame; the program's threads at its frame; window icons sent "
                       "before it.\n")
    table.notes.append("| subject | created | mapped | first damage | frame | threads | icons |")
    table.notes.append("|---|---|---|---|---|---|---|")
    for name in timeline:
        marks = [median([row[k] for row in timeline[name]]) for k in range(4)]
        table.notes.append(f"| {name} | " + " | ".join(f"{m:.1f}" for m in marks) +
                           f" | {median(threads[name]):.0f} | {median(icons[name]):.0f} |")


def responsiveness(bench, table, quick):
    cases = {mode: [f"{bench}/bench_latency", mode] for mode in ("runner", "uithread", "idle")}
    runs = {}
    for _, name, cmd in alternate(2 if quick else 3, cases):
        runs.setdefault(name, []).append(run_json(cmd, timeout=120))
    ours, frozen, idle = runs["runner"], runs["uithread"], runs["idle"]
    for key, label, goal, limit in (("p50_ms", "p50", "(info)", None),
                                    ("p99_ms", "p99", "< 16 ms", 16),
                                    ("max_ms", "max", "< 50 ms", 50)):
        pick = max if key == "max_ms" else median
        s, f = pick([r[key] for r in ours]), pick([r[key] for r in frozen])
        table.add(f"4. event-loop latency during a 5 s command, {label}: runner vs on the UI thread",
                  f"{s:.1f} ms", f"{f:.1f} ms", f"{s / f:.3f}x" if f else "-", goal,
                  None if limit is None else s < limit)
        table.add(f"4. the same, {label}, with the window idle (the machine's own noise)",
                  f"{pick([r[key] for r in idle]):.1f} ms", "-", "-", "(info)", None)


def scale(bench, table, quick):
    sizes = (1, 10, 100)
    cases = {(view, mb): [f"{bench}/bench_scale", view, str(mb)]
             for mb in sizes for view in ("detail", "floor")}
    times = {}
    for _, key, cmd in alternate(2 if quick else 5, cases):
        times.setdefault(key, []).append(run_json(cmd)["ms"])
    shown = {mb: median(times[("detail", mb)]) for mb in sizes}
    for mb in sizes:
        f = median(times[("floor", mb)])
        ratio = paired(times[("detail", mb)], times[("floor", mb)])
        table.add(f"6. show {mb} MiB of output in the detail view vs a bare QPlainTextEdit",
                  f"{shown[mb]:.0f} ms", f"{f:.0f} ms", f"{ratio:.2f}x", "(info)", None)
    for a, b in ((1, 10), (10, 100)):
        growth = shown[b] / shown[a]
        table.add(f"6. detail view growth from {a} to {b} MiB", f"{growth:.1f}x time",
                  f"{b // a}x size", f"{growth / (b / a):.2f}", "linear (<= 1.0)",
                  growth <= b / a * 1.1)
    # From the first screenful to the last, by the scroll bar and by Ctrl+End.
    moves = {(view, how): [f"{bench}/bench_scale", view, "100", how]
             for how in ("scroll", "end") for view in ("detail", "floor")}
    moved = {}
    for _, key, cmd in alternate(2 if quick else 5, moves):
        moved.setdefault(key, []).append(run_json(cmd)["ms"])
    for how, label in (("scroll", "the scroll bar to its end"), ("end", "Ctrl+End")):
        subject, floor = moved[("detail", how)], moved[("floor", how)]
        table.add(f"6. 100 MiB in the detail view: {label}, to its paint, vs a QPlainTextEdit",
                  f"{median(subject):.1f} ms", f"{median(floor):.1f} ms",
                  f"{paired(subject, floor):.2f}x", "(info)", None)


def machine():
    model = "unknown"
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    return f"{os.cpu_count()} CPUs ({model}), Linux {platform.release()}"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--quick", action="store_true", help="fewer rounds, for a first look")
    parser.add_argument("--only", nargs="*", default=None,
                        help="shell throughput startup latency scale")
    args = parser.parse_args()
    bench, binaries = f"{args.build}/bench", f"{args.build}/bin"
    steps = {
        "shell": lambda t: shell_overhead(bench, t, args.quick),
        "throughput": lambda t: throughput(bench, f"{args.build}/bench-data", t, args.quick),
        "startup": lambda t: startup_and_memory(bench, binaries, t, args.quick),
        "latency": lambda t: responsiveness(bench, t, args.quick),
        "scale": lambda t: scale(bench, t, args.quick),
    }
    table = Table()
    began = time.monotonic()
    for name, step in steps.items():
        if args.only is None or name in args.only:
            print(f"bench: {name} ...", file=sys.stderr, flush=True)
            step(table)
    print(f"Machine: {machine()}; {time.monotonic() - began:.0f} s in all.\n")
    print(table.markdown())


if __name__ == "__main__":
    main()
