#!/usr/bin/python3
"""Peak resident memory of the receiver and the delivery agent for one large message, with
the configuration setup writes (MaxSize 0: no limit).

For each size (50 MB and 200 MB by default) a fresh hollin takes one message by DATA (and,
with --bdat, one by BDAT), then a fresh sortwell delivers the queue file to a local account.
Each program's peak is VmHWM of /proc/<pid>/status, read just before it is stopped, and is
printed as MiB and as a multiple of the message size.

  receiver/bench/large_message.py --bin build/bin [--sizes 50,200] [--bdat]
"""

import argparse
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

MIB = 1024 * 1024
LINE = b"The quick brown fox jumps over the lazy dog, line after line after line.\r\n"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def peak_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        return int(re.search(r"VmHWM:\s+(\d+)", f.read()).group(1))


def message_body(size):
    """Header block and text lines, `size` bytes in all, ending with CR LF."""
    head = (b"From: Sender <sender@remote.example>\r\nTo: <bob@example.org>\r\n"
            b"Subject: a large message\r\n\r\n")
    count = (size - len(head)) // len(LINE)
    return head + LINE * count


class Setup:
    def __init__(self, root):
        self.root = root
        self.queue = os.path.join(root, "queue")
        for d in ("queue", "outgoing", "error", "spool/bob"):
            os.makedirs(os.path.join(root, d))
        self.write("spool/bob/password", "secret\r\n")
        self.write("domains", "example.org\n")
        self.write("aliases", "")
        self.write("blocklist", "")
        self.port = free_port()
        self.write("hollin.cfg", "Port:\t%d\nQueueDir:\t%s\nSpoolDir:\t%s\nMaxSize:\t0\n"
                   % (self.port, self.queue, os.path.join(root, "spool")))
        self.write("sortwell.cfg", "QueueDir:\t%s\nSpoolDir:\t%s\nOutgoingDir:\t%s\n"
                   "ErrorDir:\t%s\n" % (self.queue, os.path.join(root, "spool"),
                                        os.path.join(root, "outgoing"),
                                        os.path.join(root, "error")))

    def write(self, name, text):
        with open(os.path.join(self.root, name), "w") as f:
            f.write(text)

    def start(self, binary):
        return subprocess.Popen([binary, "-debug"], cwd=self.root,
                                env=dict(os.environ, MAILCONFIGDIR=self.root),
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)


def stop(proc):
    proc.send_signal(signal.SIGTERM)
    try:
        proc.wait(10)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


def connect(port, timeout=30.0):
    deadline = time.monotonic() + timeout
    while True:
        try:
            return socket.create_connection(("127.0.0.1", port), timeout=120)
        except OSError:
            if time.monotonic() > deadline:
                raise
            time.sleep(0.05)


def expect(f, code):
    while True:
        line = f.readline()
        if not line.startswith(code):
            raise RuntimeError("expected %s, got %r" % (code, line))
        if line[3:4] != b"-":
            return


def send(port, body, bdat):
    with connect(port) as s, s.makefile("rb") as f:
        expect(f, b"220")
        s.sendall(b"EHLO bench.example\r\n")
        expect(f, b"250")
        s.sendall(b"MAIL FROM:<sender@remote.example>\r\n")
        expect(f, b"250")
        s.sendall(b"RCPT TO:<bob@example.org>\r\n")
        expect(f, b"250")
        if bdat:
            s.sendall(b"BDAT %d LAST\r\n" % len(body))
            s.sendall(body)
        else:
            s.sendall(b"DATA\r\n")
            expect(f, b"354")
            s.sendall(body + b".\r\n")
        expect(f, b"250")
        s.sendall(b"QUIT\r\n")


def wait_for(condition, timeout=300.0):
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            raise RuntimeError("timed out")
        time.sleep(0.05)


def measure(bindir, size, bdat):
    root = tempfile.mkdtemp(prefix="qv-large-")
    try:
        setup = Setup(root)
        body = message_body(size)
        hollin = setup.start(os.path.join(bindir, "hollin"))
        try:
            send(setup.port, body, bdat)
            hollin_peak = peak_kib(hollin.pid)
        finally:
            stop(hollin)
        spool = os.path.join(root, "spool", "bob")
        sortwell = setup.start(os.path.join(bindir, "sortwell"))
        try:
            wait_for(lambda: any(n.endswith(".eml") for n in os.listdir(spool))
                     and not any(n.endswith(".eml") for n in os.listdir(setup.queue)))
            sortwell_peak = peak_kib(sortwell.pid)
        finally:
            stop(sortwell)
        return hollin_peak, sortwell_peak
    finally:
        shutil.rmtree(root, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", default=os.path.join(os.path.dirname(__file__), "..", "..",
                                                      "build", "bin"))
    parser.add_argument("--sizes", default="50,200", help="message sizes in MB (10^6 bytes)")
    parser.add_argument("--bdat", action="store_true", help="also send each size by BDAT")
    args = parser.parse_args()
    modes = [False, True] if args.bdat else [False]
    print("%-5s %9s %18s %18s" % ("input", "size MB", "hollin VmHWM", "sortwell VmHWM"))
    for size_mb in (int(s) for s in args.sizes.split(",")):
        size = size_mb * 1000 * 1000
        for bdat in modes:
            h, s = measure(args.bin, size, bdat)
            print("%-5s %9d %10.0f MiB %4.2fx %10.0f MiB %4.2fx" % (
                "BDAT" if bdat else "DATA", size_mb, h / 1024, h * 1024 / size,
                s / 1024, s * 1024 / size))
            sys.stdout.flush()


if __name__ == "__main__":
    main()
