#!/usr/bin/env python3
# Wall time and peak memory of a command and every process it starts (a
# browser's included): python3 bench/tree_measure.py RUNS PREPARE COMMAND...
# Runs PREPARE (a shell command, not timed) before each of RUNS runs and
# prints "seconds kilobytes": the total time, and the largest sum of the
# proportional set sizes (Pss, shared pages split among their sharers) of
# the command's process tree seen at once, sampled every 20 ms.
import os, subprocess, sys, time

def children():
    tree = {}
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open(f"/proc/{pid}/stat") as f:
                parent = int(f.read().rsplit(")", 1)[1].split()[1])
        except (OSError, IndexError, ValueError):
            continue
        tree.setdefault(parent, []).append(int(pid))
    return tree

def pss(pid):
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                if line.startswith("Pss:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0

def tree_pss(root):
    tree, total, pending = children(), 0, [root]
    while pending:
        pid = pending.pop()
        total += pss(pid)
        pending.extend(tree.get(pid, []))
    return total

runs, prepare, command = int(sys.argv[1]), sys.argv[2], sys.argv[3:]
total, peak = 0.0, 0
for _ in range(runs):
    subprocess.run(prepare, shell=True, check=True)
    start = time.monotonic()
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    while process.poll() is None:
        peak = max(peak, tree_pss(process.pid))
        time.sleep(0.02)
    total += time.monotonic() - start
    if process.returncode != 0:
        sys.exit(f"tree_measure: {command[0]} failed with status {process.returncode}")
print(f"{total:.3f} {peak}")
