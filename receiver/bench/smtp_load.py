#!/usr/bin/python3
"""Load figures of the SMTP receiver on loopback, measured against Postfix's own smtpd in the
same run so that the figure is a ratio:

  rate      messages per second that smtp-source gets accepted in a run of a few seconds, at
            1, 8 and 32 concurrent sessions with 2 KiB and 100 KiB messages, one local
            recipient, one connection per message, fsync on (both servers fsync a message
            before they answer 250; Postfix's go to its hold queue);
  memory    resident size of hollin with as many idle connections as it serves at once;
  lossless  20,000 messages over as many sessions as hollin serves at once: every 250 reply
            has its queue file, byte-exact.

Hollin runs as `setup --batch` installs it (MaxThreads, Backlog and every other key as setup
writes them; only ports and directories are the benchmark's), Postfix from private directories
(never the machine's mail system), both on free loopback ports; scripts/bench/qvbench.py
starts them, as it does for scripts/compare.sh, which reports the same rates as ratios.
Run as root (Postfix's master needs it):  receiver/bench/smtp_load.py --bin build-rel/bin
"""

import argparse
import os
import re
import shutil
import socket
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "scripts", "bench"))
import qvbench  # noqa: E402  (the benchmarks' shared start-up code)

RECIPIENT = "u1@" + qvbench.DOMAIN


def rss_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        return int(re.search(r"VmRSS:\s+(\d+)", f.read()).group(1))


def measure_rates(suite, postfix, seconds):
    print("size     sessions  hollin msg/s  postfix msg/s  ratio")
    for length in (2048, 102400):
        for sessions in (1, 8, 32):
            suite.clear_queue()
            ours, elapsed = qvbench.smtp_source(suite.smtp_port, sessions, 1000000, length,
                                                RECIPIENT, seconds)
            postfix.delete_held()
            theirs, theirs_elapsed = qvbench.smtp_source(postfix.hold_port, sessions, 1000000,
                                                         length, RECIPIENT, seconds)
            ours, theirs = ours / elapsed, theirs / theirs_elapsed
            print("%-8s %8d  %12.1f  %13.1f  %5.2f" % ("%d KiB" % (length // 1024), sessions,
                                                     ours, theirs, ours / max(theirs, 0.1)),
                  flush=True)
    suite.clear_queue()
    postfix.delete_held()


def measure_memory(suite, connections):
    pid = suite.procs["hollin"].pid
    time.sleep(0.5)
    before = rss_kib(pid)
    socks = []
    for _ in range(connections):
        s = socket.create_connection(("127.0.0.1", suite.smtp_port), timeout=30)
        s.recv(512)  # the greeting: the session thread runs
        socks.append(s)
    time.sleep(0.5)
    after = rss_kib(pid)
    for s in socks:
        s.close()
    print("memory: %d KiB before, %d KiB with %d idle connections: %.1f KiB per connection"
          % (before, after, connections, (after - before) / connections))


MESSAGE = ("From: <sender@remote.example>\r\nTo: <u1@bench.test>\r\nSubject: load {n}\r\n"
           "Message-ID: <load-{n}@bench.example>\r\nDate: Mon, 7 Dec 2026 10:00:00 +0000\r\n"
           "\r\nmessage {n}\r\n..dotted {n}\r\n" + "x" * 500 + "\r\n")
# What follows the Message-ID line in the queue file: the other headers in the stored order
# and the body as sent, without the CR LF before the end line.
STORED_REST = ("From: <sender@remote.example>\r\nTo: <u1@bench.test>\r\nSubject: load {n}\r\n"
               "Date: Mon, 7 Dec 2026 10:00:00 +0000\r\n\r\nmessage {n}\r\n..dotted {n}\r\n"
               + "x" * 500)
STORED = re.compile(
    r"X-Envelope-From: <sender@remote.example>\r\nX-Envelope-To: <u1@bench.test>\r\n"
    r"Received: from client.example \([^)]*\)\r\n\tby [^ ]+ with Quorvane SMTP Server Version"
    r" 2.10.3332.1\r\n\tfor <u1@bench.test>; \w\w\w, \d+ \w\w\w \d{4} \d\d:\d\d:\d\d \+0000\r\n"
    r"Message-ID: <load-(\d+)@bench.example>\r\n(.*)\Z", re.S)


def lossless(suite, messages=20000, sessions=32):
    """Every 250 reply must have its queue file, byte for byte."""
    suite.clear_queue()
    accepted = set()
    lock = threading.Lock()

    def client(first):
        with socket.create_connection(("127.0.0.1", suite.smtp_port), timeout=60) as s:
            f = s.makefile("rb")
            f.readline()
            s.sendall(b"EHLO client.example\r\n")
            while f.readline()[3:4] == b"-":  # the EHLO reply up to its last line
                pass
            for n in range(first, messages, sessions):
                s.sendall(b"MAIL FROM:<sender@remote.example>\r\nRCPT TO:<u1@bench.test>\r\n"
                          b"DATA\r\n")
                replies = [f.readline() for _ in range(3)]
                s.sendall(MESSAGE.format(n=n).encode() + b".\r\n")
                if replies[2].startswith(b"354") and f.readline().startswith(b"250 "):
                    with lock:
                        accepted.add(n)
            s.sendall(b"QUIT\r\n")

    start = time.monotonic()
    threads = [threading.Thread(target=client, args=(i,)) for i in range(sessions)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    elapsed = time.monotonic() - start
    found, bad = set(), 0
    for name in os.listdir(suite.queue):
        if not name.endswith(".eml"):
            continue
        with open(os.path.join(suite.queue, name), "rb") as f:
            m = STORED.match(f.read().decode("latin-1"))
        n = int(m.group(1)) if m else -1
        if not m or m.group(2) != STORED_REST.format(n=n) or n in found:
            bad += 1
        found.add(n)
    print("lossless: %d messages over %d sessions in %.1f s (%.0f msg/s): %d accepted, "
          "%d queue files, %d accepted without a file, %d files not byte-exact"
          % (messages, sessions, elapsed, messages / elapsed, len(accepted), len(found),
             len(accepted - found), bad))
    return accepted <= found and bad == 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--bin", default=qvbench.DEFAULT_BIN)
    parser.add_argument("--seconds", type=float, default=10.0, help="length of each rate run")
    parser.add_argument("--skip", nargs="*", default=[], choices=["rate", "memory", "lossless"])
    args = parser.parse_args()
    root = tempfile.mkdtemp(prefix="hollin-bench-", dir="/var/tmp")
    os.chmod(root, 0o755)  # Postfix's daemons, which run as postfix, reach their queue here
    ok = True
    suite = postfix = None
    try:
        suite = qvbench.Suite(os.path.abspath(args.bin), os.path.join(root, "suite"), 1)
        suite.start("logmere")
        suite.start("hollin")
        if "rate" not in args.skip:
            postfix = qvbench.Postfix(os.path.join(root, "postfix"), suite.accounts)
            measure_rates(suite, postfix, args.seconds)
        if "memory" not in args.skip:
            # As many idle sessions as the installed configuration lets in at once.
            measure_memory(suite, suite.session_limit("hollin"))
        if "lossless" not in args.skip:
            # Clients beyond the session limit would only wait for the first ones to finish.
            ok = lossless(suite, sessions=suite.session_limit("hollin"))
    finally:
        if postfix:
            postfix.stop()
        if suite:
            suite.stop_all()
        shutil.rmtree(root, ignore_errors=True)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
