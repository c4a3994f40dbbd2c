#!/usr/bin/python3
"""Load figures of the SMTP receiver on loopback, measured against Postfix's own smtpd in the
same run so that the figure is a ratio:

  rate      messages per second that smtp-source gets accepted, at 1, 8 and 32 concurrent
            sessions with 2 KiB and 100 KiB messages, one local recipient, one connection per
            message, fsync on (both servers fsync a message before they answer 250);
  memory    resident size of hollin with 200 idle connections, per connection;
  lossless  20,000 messages over 32 sessions: every 250 reply has its queue file, byte-exact.

Both servers run from private directories on free loopback ports: Postfix with its own
config, queue and data directories (never the machine's mail system), hollin in console mode.
Run as root (Postfix's master needs it):  receiver/bench/smtp_load.py --bin build-rel/bin
"""

import argparse
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for_port(port, timeout=20.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=1) as s:
                s.recv(512)
                return
        except OSError:
            time.sleep(0.1)
    raise RuntimeError("nothing listens on port %d" % port)


class Hollin:
    def __init__(self, binary, root, max_threads=32):
        self.root = root
        self.queue = os.path.join(root, "queue")
        os.makedirs(os.path.join(root, "spool", "bob"))
        os.makedirs(self.queue)
        self.write("spool/bob/password", "secret\n")
        self.write("domains", "example.org\n")
        self.write("aliases", "")
        self.write("blocklist", "")
        self.port = free_port()
        self.write("hollin.cfg", "Port: %d\nQueueDir: %s\nSpoolDir: %s\nMaxThreads: %d\n"
                   "Backlog: 256\nMaxSize: 0\n"
                   % (self.port, self.queue, os.path.join(root, "spool"), max_threads))
        self.proc = subprocess.Popen([binary, "-debug"], cwd=root,
                                     env=dict(os.environ, MAILCONFIGDIR=root, TZ="UTC0"),
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        wait_for_port(self.port)

    def write(self, name, text):
        with open(os.path.join(self.root, name), "w") as f:
            f.write(text)

    def clear_queue(self):
        for name in os.listdir(self.queue):
            os.remove(os.path.join(self.queue, name))

    def rss_kib(self):
        with open("/proc/%d/status" % self.proc.pid) as f:
            return int(re.search(r"VmRSS:\s+(\d+)", f.read()).group(1))

    def stop(self):
        self.proc.terminate()
        self.proc.wait(20)


POSTFIX_MAIN = """compatibility_level = 3.6
queue_directory = {root}/queue
data_directory = {root}/data
mail_owner = postfix
setgid_group = postdrop
inet_interfaces = 127.0.0.1
inet_protocols = ipv4
myhostname = bench.example
mydestination = example.org
mynetworks = 127.0.0.0/8
local_transport = discard:local
default_transport = discard:remote
relay_transport = discard:relay
alias_maps =
alias_database =
local_recipient_maps =
smtpd_relay_restrictions = permit_mynetworks, reject
maillog_file_prefixes = {root}
maillog_file = {root}/maillog
smtpd_client_connection_count_limit = 0
default_process_limit = 200
"""

POSTFIX_MASTER = """127.0.0.1:{port} inet n - n - - smtpd
pickup    unix  n       -       n       60      1       pickup
cleanup   unix  n       -       n       -       0       cleanup
qmgr      unix  n       -       n       300     1       qmgr
rewrite   unix  -       -       n       -       -       trivial-rewrite
bounce    unix  -       -       n       -       0       bounce
defer     unix  -       -       n       -       0       bounce
trace     unix  -       -       n       -       0       bounce
verify    unix  -       -       n       -       1       verify
flush     unix  n       -       n       1000?   0       flush
proxymap  unix  -       -       n       -       -       proxymap
showq     unix  n       -       n       -       -       showq
error     unix  -       -       n       -       -       error
retry     unix  -       -       n       -       -       error
discard   unix  -       -       n       -       -       discard
anvil     unix  -       -       n       -       1       anvil
scache    unix  -       -       n       -       1       scache
postlog   unix-dgram n  -       n       -       1       postlogd
"""


class Postfix:
    """A private Postfix instance: its smtpd on a loopback port, everything else discarded."""

    def __init__(self, root):
        self.root = root
        self.port = free_port()
        os.makedirs(os.path.join(root, "queue"))
        os.makedirs(os.path.join(root, "data"))
        shutil.chown(os.path.join(root, "data"), "postfix")
        with open(os.path.join(root, "main.cf"), "w") as f:
            f.write(POSTFIX_MAIN.format(root=root))
        with open(os.path.join(root, "master.cf"), "w") as f:
            f.write(POSTFIX_MASTER.format(port=self.port))
        self.command("start")
        wait_for_port(self.port)

    def command(self, verb):
        subprocess.run(["postfix", "-c", self.root, verb], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def stop(self):
        self.command("stop")


def source_rate(port, sessions, messages, length):
    """Messages per second that smtp-source gets accepted."""
    start = time.monotonic()
    subprocess.run(["smtp-source", "-s", str(sessions), "-m", str(messages), "-l", str(length),
                    "-f", "sender@remote.example", "-t", "bob@example.org",
                    "-M", "client.example", "127.0.0.1:%d" % port],
                   check=True, stdout=subprocess.DEVNULL)
    return messages / (time.monotonic() - start)


def measure_rates(hollin, postfix, messages):
    print("size     sessions  hollin msg/s  postfix msg/s  ratio")
    for length, count in ((2048, messages), (102400, max(messages // 4, 50))):
        for sessions in (1, 8, 32):
            hollin.clear_queue()
            ours = source_rate(hollin.port, sessions, count, length)
            theirs = source_rate(postfix.port, sessions, count, length)
            print("%-8s %8d  %12.1f  %13.1f  %5.2f" % ("%d KiB" % (length // 1024), sessions,
                                                     ours, theirs, ours / theirs), flush=True)
    hollin.clear_queue()


def measure_memory(hollin, connections=200):
    time.sleep(0.5)
    before = hollin.rss_kib()
    socks = []
    for _ in range(connections):
        s = socket.create_connection(("127.0.0.1", hollin.port), timeout=30)
        s.recv(512)  # the greeting: the session thread runs
        socks.append(s)
    time.sleep(0.5)
    after = hollin.rss_kib()
    for s in socks:
        s.close()
    print("memory: %d KiB before, %d KiB with %d idle connections: %.1f KiB per connection"
          % (before, after, connections, (after - before) / connections))


MESSAGE = ("From: <sender@remote.example>\r\nTo: <bob@example.org>\r\nSubject: load {n}\r\n"
           "Message-ID: <load-{n}@bench.example>\r\nDate: Mon, 7 Dec 2026 10:00:00 +0000\r\n"
           "\r\nmessage {n}\r\n..dotted {n}\r\n" + "x" * 500 + "\r\n")
# What follows the Message-ID line in the queue file: the other headers in the stored order
# and the body as sent, without the CR LF before the end line.
STORED_REST = ("From: <sender@remote.example>\r\nTo: <bob@example.org>\r\nSubject: load {n}\r\n"
               "Date: Mon, 7 Dec 2026 10:00:00 +0000\r\n\r\nmessage {n}\r\n..dotted {n}\r\n"
               + "x" * 500)
STORED = re.compile(
    r"X-Envelope-From: <sender@remote.example>\r\nX-Envelope-To: <bob@example.org>\r\n"
    r"Received: from client.example \([^)]*\)\r\n\tby [^ ]+ with Quorvane SMTP Server Version"
    r" 2.10.3332.1\r\n\tfor <bob@example.org>; \w\w\w, \d+ \w\w\w \d{4} \d\d:\d\d:\d\d \+0000\r\n"
    r"Message-ID: <load-(\d+)@bench.example>\r\n(.*)\Z", re.S)


def lossless(hollin, messages=20000, sessions=32):
    """Every 250 reply must have its queue file, byte for byte."""
    hollin.clear_queue()
    accepted = set()
    lock = threading.Lock()

    def client(first):
        with socket.create_connection(("127.0.0.1", hollin.port), timeout=60) as s:
            f = s.makefile("rb")
            f.readline()
            s.sendall(b"EHLO client.example\r\n")
            while f.readline()[3:4] == b"-":  # the EHLO reply up to its last line
                pass
            for n in range(first, messages, sessions):
                s.sendall(b"MAIL FROM:<sender@remote.example>\r\nRCPT TO:<bob@example.org>\r\n"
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
    for name in os.listdir(hollin.queue):
        if not name.endswith(".eml"):
            continue
        with open(os.path.join(hollin.queue, name), "rb") as f:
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
    parser.add_argument("--bin", default=os.path.join(HERE, "..", "..", "build", "bin"))
    parser.add_argument("--messages", type=int, default=1000,
                        help="messages per 2 KiB point (a quarter of that for 100 KiB)")
    parser.add_argument("--skip", nargs="*", default=[], choices=["rate", "memory", "lossless"])
    args = parser.parse_args()
    root = tempfile.mkdtemp(prefix="hollin-bench-", dir="/var/tmp")
    os.chmod(root, 0o755)  # Postfix's daemons, which run as postfix, reach their queue here
    ok = True
    try:
        hollin = Hollin(os.path.abspath(os.path.join(args.bin, "hollin")), os.path.join(root, "hollin"),
                        max_threads=128)
        try:
            if "rate" not in args.skip:
                postfix = Postfix(os.path.join(root, "postfix"))
                try:
                    measure_rates(hollin, postfix, args.messages)
                finally:
                    postfix.stop()
            if "memory" not in args.skip:
                measure_memory(hollin)
            if "lossless" not in args.skip:
                ok = lossless(hollin)
        finally:
            hollin.stop()
    finally:
        shutil.rmtree(root, ignore_errors=True)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
