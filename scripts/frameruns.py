# Runs of a program that prints a line a frame ("frame N scene S state T", as the player's
# --print-frames and the bare loop's): shared by scripts/framecpu.sh and scripts/startup.sh.
import os
import select
import shutil
import subprocess
import time


def cpu_ms(pid):
    """The processor time of all the process's threads so far, in milliseconds (from their schedstat,
    which counts nanoseconds; the stat file's clock ticks are too coarse for a frame)."""
    total = 0
    for task in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/schedstat" % (pid, task)) as f:
                total += int(f.read().split()[0])
        except OSError:
            pass
    return total / 1e6


def frame_lines(p, deadline):
    """The frame lines the program prints, as lists of their words, until it ends or the deadline
    (time.monotonic()) passes."""
    pending = b""
    fd = p.stdout.fileno()
    while True:
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([fd], [], [], left)[0]:
            return
        chunk = os.read(fd, 65536)
        if not chunk:
            return
        pending += chunk
        *lines, pending = pending.split(b"\n")
        for line in lines:
            words = line.split()
            if len(words) >= 4 and words[0] == b"frame":
                yield words


class Run:
    """The program started in a fresh copy of the game folder (work/game), on the processors listed in
    cpus (taskset -c) when given; ended and its copy removed by stop()."""

    def __init__(self, args, work, n, cpus=""):
        self.folder = os.path.join(work, "run%d" % n)
        shutil.copytree(os.path.join(work, "game"), self.folder)
        self.name = args[0]
        if cpus:
            args = ["taskset", "-c", cpus] + args
        self.started = time.monotonic()
        self.p = subprocess.Popen(args, cwd=self.folder, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)

    def frames(self, seconds):
        return frame_lines(self.p, self.started + seconds)

    def stop(self):
        self.p.kill()
        self.p.wait()
        shutil.rmtree(self.folder)
