#!/usr/bin/env python3
# Chromium's own archive of a page, the benchmark's second peer:
# python3 bench/capture_snapshot.py CHROMIUM URL FILE.mht
# Starts Chromium headless with a fresh profile, the DevTools protocol on a
# pipe (as the live engine does), loads URL, waits for its load and for the
# lifecycle's networkIdle, and writes Page.captureSnapshot's MHTML to FILE.
import json, os, select, shutil, subprocess, sys, tempfile, time

chromium, url, out = sys.argv[1:4]
profile = tempfile.mkdtemp(prefix="capture-snapshot-")
to_browser, from_us = os.pipe()
to_us, from_browser = os.pipe()

def descriptors():
    # Copies first: dup2 onto its own number would leave close-on-exec set.
    read_end, write_end = os.dup(to_browser), os.dup(from_browser)
    os.dup2(read_end, 3)
    os.dup2(write_end, 4)

args = [chromium, "--headless", "--remote-debugging-pipe", "--user-data-dir=" + profile, "--no-first-run",
        "--disable-gpu", "--hide-scrollbars", "--disable-background-networking", "--disable-component-update",
        "--disable-sync", "--disable-extensions", "about:blank"]
if os.geteuid() == 0:
    args.insert(1, "--no-sandbox")
browser = subprocess.Popen(args, preexec_fn=descriptors, close_fds=False, stderr=subprocess.DEVNULL)
os.close(to_browser)
os.close(from_browser)
pending, next_id, events = b"", 0, []

def receive(deadline):
    global pending
    while b"\0" not in pending:
        ready, _, _ = select.select([to_us], [], [], max(0, deadline - time.monotonic()))
        if not ready:
            return None
        pending += os.read(to_us, 1 << 20)
    message, pending = pending.split(b"\0", 1)
    return json.loads(message)

def call(method, params=None, session=None, seconds=60):
    global next_id
    next_id += 1
    message = {"id": next_id, "method": method, "params": params or {}}
    if session:
        message["sessionId"] = session
    os.write(from_us, json.dumps(message).encode() + b"\0")
    deadline = time.monotonic() + seconds
    while True:
        answer = receive(deadline)
        if answer is None:
            sys.exit(f"capture_snapshot: no answer to {method}")
        if answer.get("id") == next_id:
            if "error" in answer:
                sys.exit(f"capture_snapshot: {method}: {answer['error']}")
            return answer["result"]
        events.append(answer)

try:
    target = call("Target.createTarget", {"url": "about:blank"})["targetId"]
    session = call("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
    call("Page.enable", {}, session)
    call("Page.setLifecycleEventsEnabled", {"enabled": True}, session)
    loader = call("Page.navigate", {"url": url}, session)["loaderId"]
    deadline = time.monotonic() + 60
    # The page's own networkIdle, not that of the about:blank before it.
    idle = lambda: any(e.get("method") == "Page.lifecycleEvent" and e["params"].get("name") == "networkIdle"
                       and e["params"].get("loaderId") == loader for e in events)
    while not idle() and time.monotonic() < deadline:
        event = receive(deadline)
        if event:
            events.append(event)
    snapshot = call("Page.captureSnapshot", {"format": "mhtml"}, session)["data"]
    with open(out, "w") as f:
        f.write(snapshot)
finally:
    browser.kill()
    browser.wait()
    shutil.rmtree(profile, ignore_errors=True)
