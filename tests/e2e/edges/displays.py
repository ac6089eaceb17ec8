#!/usr/bin/env python3
"""X servers that start and end side by side, as a loaded suite's do: each round one worker
starts its own server, a program in the sandbox reaches it through its socket file (the one way
in from there), and the server ends. A socket file that a newer server's neighbour removed, or a
server that resets while a client connects, fails the round, as does a client that gets no
answer. A probe run by hand beside a loaded machine: with 24 at once on 4 CPUs, 5 of 240 rounds
failed before each server held its number with a lock and ran with -noreset.

  displays.py --sandbox S --build B [--workers N] [--rounds N]"""
import concurrent.futures
import re
import subprocess
import sys
import time

import e2ekit as e


def round_trip(args, worker, n):
    # Each worker's server has a size of its own, so a client that reached another's says so.
    width = 640 + worker
    with e.Session(f"{width}x480x24") as env:
        # Clients that come and go meanwhile, as a test's polls do (twice as often): a server
        # that resets when the last one leaves drops one that is connecting then.
        poll = e.spawn(["sh", "-c", "while :; do xdotool getmouselocation; sleep 0.05; done"],
                       env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       start_new_session=True)
        try:
            for _ in range(2):
                try:
                    found = subprocess.run([args.sandbox, "--build", args.build, "--",
                                            "xdpyinfo"], env=env, capture_output=True,
                                           text=True, timeout=e.PATIENCE)
                except subprocess.TimeoutExpired:
                    return f"worker {worker}, round {n} ({env['DISPLAY']}): no answer"
                size = re.search(r"dimensions:\s+(\d+)x", found.stdout)
                if found.returncode != 0 or not size or int(size[1]) != width:
                    said = (found.stdout if size else found.stderr).strip()[-300:]
                    return f"worker {worker}, round {n} ({env['DISPLAY']}): {said or 'nothing said'}"
        finally:
            e.stop(poll)
    return None


def main():
    args = e.arguments("--sandbox", "--build", numbers={"--workers": 8, "--rounds": 10})
    started = time.monotonic()
    with concurrent.futures.ProcessPoolExecutor(args.workers) as pool:
        runs = [pool.submit(round_trip, args, w, n)
                for w in range(args.workers) for n in range(args.rounds)]
        failures = []
        # Each as it comes, so that a probe cut short still says what it saw.
        for done, run in enumerate(concurrent.futures.as_completed(runs), 1):
            if run.result():
                failures.append(run.result())
                print("FAILED  " + run.result(), flush=True)
            if done % args.workers == 0:
                print(f"{done} rounds, {len(failures)} failed", flush=True)
    print(f"{len(failures)} of {len(runs)} rounds failed "
          f"({args.workers} at once, {time.monotonic() - started:.0f} s)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
