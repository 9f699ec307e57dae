#!/usr/bin/env python3
"""Start-up time and resident memory of the query window.

Launches bench's window_startup_probe (the program's start-up, quitting after the first
paint) N times and reports the time from just before the launch to the first paint, and
the resident memory then. Also starts the real consulta-prazo, waits until it has
settled and reads its resident memory from /proc. Targets: under 300 ms, under 60 MB.

Usage: bench/window_startup.py [build-dir] [runs]
Runs on the display in $DISPLAY; without one it re-runs itself under xvfb-run (or set
QT_QPA_PLATFORM=offscreen to measure without X). Build with -DCONSULTA_BUILD_BENCH=ON.
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def rss_kb(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return -1


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 15
    probe = os.path.join(build, "bench", "window_startup_probe")
    program = os.path.join(build, "app", "consulta-prazo")
    if not os.environ.get("DISPLAY") and os.environ.get("QT_QPA_PLATFORM") != "offscreen":
        if shutil.which("xvfb-run") is None:
            sys.exit("no display and no xvfb-run")
        os.execvp("xvfb-run", ["xvfb-run", "-a", "-s", "-screen 0 1024x768x24",
                               sys.executable, *sys.argv])
    env = dict(os.environ)
    env.setdefault("XDG_RUNTIME_DIR", tempfile.mkdtemp())
    os.chmod(env["XDG_RUNTIME_DIR"], 0o700)

    subprocess.run([probe], env=env, capture_output=True, timeout=30)  # warm the caches
    totals, in_main, rss = [], [], []
    for _ in range(runs):
        launched = time.monotonic_ns()
        out = subprocess.run([probe], env=env, capture_output=True, text=True, timeout=30).stdout
        fields = dict(item.split("=") for item in out.split())
        totals.append((int(fields["shown_ns"]) - launched) / 1e6)
        in_main.append(int(fields["main_to_shown_ns"]) / 1e6)
        rss.append(int(fields["rss_kb"]) / 1024)

    platform = env.get("QT_QPA_PLATFORM", "xcb")
    print(f"platform: {platform}, runs: {runs}")
    print(f"process start to first paint: median {statistics.median(totals):.1f} ms, "
          f"min {min(totals):.1f}, max {max(totals):.1f}")
    print(f"  of which main() to first paint: median {statistics.median(in_main):.1f} ms")
    print(f"resident memory at first paint: median {statistics.median(rss):.1f} MB")

    if os.path.exists(program):
        process = subprocess.Popen([program], env=env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        try:
            time.sleep(2.0)
            print(f"consulta-prazo resident memory after 2 s: {rss_kb(process.pid) / 1024:.1f} MB")
        finally:
            process.terminate()
            process.wait(timeout=10)


if __name__ == "__main__":
    main()
