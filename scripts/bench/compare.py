#!/usr/bin/python3
"""The suite against Postfix and Dovecot, side by side in one run, one line per figure:

  RATIO <name> ours=<value> anchor=<value> ratio=<value>

with a ratio above 1 meaning the suite did better (ours/anchor for rates, anchor/ours for
latencies). Each value is the median of several runs that alternate between the two.

  smtp_<size>_s<n>   messages/s that smtp-source gets accepted, one message per connection, n
                     concurrent sessions: Hollin writing queue files (nothing delivers them)
                     against Postfix's smtpd putting them into its hold queue (both fsync first)
  pop3_1session      messages/s of one POP3 session LIST+RETR of 1,000 x 4 KiB: Pellar / Dovecot
  pop3_8procs        the same by 8 client processes at once, each on its own account
  drain              messages/s moving a full queue (2 KiB messages to 8 accounts) into the
                     mailboxes: Sortwell started on it / Postfix's hold queue released to
                     virtual delivery into maildirs
  e2e                messages/s from smtp-source (8 processes of one session, each to its own
                     account, 2 KiB) until every accepted message is in its mailbox:
                     Hollin and Sortwell / Postfix delivering to maildirs
  idle_latency_*     ms from a queue file's rename into an idle queue to its mailbox copy
                     (median, 99th percentile); Postfix's from the 250 reply to its message,
                     given just after its queue file's rename, into an idle queue
  smtp_starttls_2k_s8  messages/s accepted over STARTTLS from 8 client processes, one 2 KiB
                     message per session, by this script's own client (smtp-source has no TLS;
                     the same client for both); Hollin with the certificate setup made /
                     Postfix's smtpd (smtpd_tls_security_level = may, the same certificate)
                     putting them into its hold queue
  smtp_clear_2k_s8   the same client and servers without STARTTLS: the ratio to hold the
                     STARTTLS one against
  starttls_handshake_us  microseconds that STARTTLS adds to a session (median of connect,
                     EHLO, STARTTLS, EHLO, QUIT less median of connect, EHLO, QUIT)
  pop3_stls_*        pop3_1session and pop3_8procs over STLS: Pellar with the certificate
                     setup made / Dovecot with ssl = yes and the same certificate

The suite runs as `setup --batch` installs it (every configuration key as setup writes it, only
the ports and directories are this script's), each service in service mode with Logmere
collecting its log. Needs root (Postfix's master) and scripts/install-bench-deps.sh.
"""

import argparse
import multiprocessing
import os
import random
import shutil
import smtplib
import socket
import statistics
import sys
import tempfile
import time

import qvbench
import qvtls
from cryptography import x509
from qvbench import DOMAIN, PASSWORD

ACCOUNTS = 8
POP3_MESSAGES = 1000
POP3_SIZE = 4096


class Settings:
    def __init__(self, quick):
        self.runs = 3 if quick else 5
        self.intake_seconds = 1.5 if quick else 8.0
        self.drain_messages = 800 if quick else 4000
        self.e2e_messages = 400 if quick else 2000
        self.latency_samples = 8 if quick else 30
        self.handshake_samples = 100 if quick else 500


def progress(text):
    print(text, file=sys.stderr, flush=True)


def report(name, ours, anchor, unit, lower_is_better=False):
    if min(ours, anchor) <= 0:
        ratio = "n/a"
    else:
        ratio = "%.3g" % (anchor / ours if lower_is_better else ours / anchor)
    print("RATIO %s ours=%.1f anchor=%.1f ratio=%s" % (name, ours, anchor, ratio), flush=True)
    progress("  %s: ours %.1f %s, anchor %.1f %s" % (name, ours, unit, anchor, unit))


def timed(function):
    """Runs a group of figures and notes on standard error how long it took."""
    def run(*args):
        start = time.monotonic()
        function(*args)
        progress("  (%s: %.0f s)" % (function.__name__, time.monotonic() - start))
    return run


def side_by_side(settings, ours, anchor):
    """Medians of alternating runs of the two measurements."""
    a, b = [], []
    for _ in range(settings.runs):
        a.append(ours())
        b.append(anchor())
    return statistics.median(a), statistics.median(b)


# --- SMTP intake -------------------------------------------------------------------------------

@timed
def intake(settings, suite, postfix):
    def run(port, clear, sessions, length):
        clear()
        count, elapsed = qvbench.smtp_source(port, sessions, 1000000, length,
                                             "u1@" + DOMAIN, seconds=settings.intake_seconds)
        return count / elapsed

    for length, label in ((2048, "2k"), (102400, "100k")):
        for sessions in (1, 8, 32):
            ours, anchor = side_by_side(
                settings, lambda: run(suite.smtp_port, suite.clear_queue, sessions, length),
                lambda: run(postfix.hold_port, postfix.delete_held, sessions, length))
            report("smtp_%s_s%d" % (label, sessions), ours, anchor, "msg/s")
    suite.clear_queue()
    postfix.delete_held()


# --- POP3 --------------------------------------------------------------------------------------

def message_bytes(i, size):
    """Message i of a maildrop: exactly `size` bytes, 76-character lines, stored without the
    line end of its last line."""
    text = ("From: sender%d@example.org\r\nTo: reader@%s\r\nSubject: benchmark message %d\r\n\r\n"
            % (i, DOMAIN, i))
    line = chr(ord("a") + i % 26) * 76 + "\r\n"
    text += line * ((size - len(text)) // len(line) + 1)
    text = text[:size]
    return (text[:-1] + "x" if text.endswith("\r") else text).encode()


def fill_maildrops(suite, dovecot):
    for account in suite.accounts:
        os.makedirs(dovecot.mailbox(account))
        for sub in ("new", "tmp"):
            os.makedirs(os.path.join(os.path.dirname(dovecot.mailbox(account)), sub))
        for i in range(1, POP3_MESSAGES + 1):
            data = message_bytes(i, POP3_SIZE)
            with open(os.path.join(suite.mailbox(account), "20261201%010d.eml" % i), "wb") as f:
                f.write(data)
            with open(os.path.join(dovecot.mailbox(account), "%d.bench:2,S" % (1000000 + i)),
                      "wb") as f:
                f.write(data)


class Pop3Client:
    """With a TLS context the session is upgraded by STLS right after the greeting."""

    def __init__(self, port, context=None):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=60)
        self.buffer = b""
        self.response(b"\r\n")
        if context:
            self.command("STLS")
            self.sock = context.wrap_socket(self.sock)

    def response(self, end):
        """Reads one reply up to `end` (a line end, or the end line of a multi-line reply)."""
        while True:
            at = self.buffer.find(end)
            if at >= 0:
                reply, self.buffer = self.buffer[:at + len(end)], self.buffer[at + len(end):]
                if not reply.startswith(b"+OK"):
                    raise RuntimeError("POP3: %r" % reply[:80])
                return reply
            data = self.sock.recv(262144)
            if not data:
                raise RuntimeError("POP3: connection closed")
            self.buffer += data

    def command(self, line, multi=False):
        self.sock.sendall(line.encode() + b"\r\n")
        # A multi-line reply ends with "." alone on a line; "\r\n.\r\n" also finds it after an
        # empty body, since the status line's own line end comes first.
        return self.response(b"\r\n.\r\n" if multi else b"\r\n")


def pop3_fetch(args):
    """One whole session: USER, PASS, LIST, RETR of every message, QUIT; messages fetched.
    With `tls` the session starts with STLS."""
    port, account, tls = args
    client = Pop3Client(port, qvtls.client_context() if tls else None)
    client.command("USER " + account)
    client.command("PASS " + PASSWORD)
    listing = client.command("LIST", multi=True)
    count = listing.count(b"\r\n") - 2
    for i in range(1, count + 1):
        if len(client.command("RETR %d" % i, multi=True)) < POP3_SIZE:
            raise RuntimeError("POP3: short message")
    client.command("QUIT")
    client.sock.close()
    return count


def pop3_figures(settings, suite, dovecot, tls=False):
    """pop3_1session and pop3_8procs (pop3_stls_... over STLS)."""
    fill_maildrops(suite, dovecot)
    suite.start("pellar")
    dovecot.start()
    prefix = "pop3_stls" if tls else "pop3"
    with multiprocessing.Pool(ACCOUNTS) as pool:
        def one(port):
            start = time.monotonic()
            count = pop3_fetch((port, "u1", tls))
            return count / (time.monotonic() - start)

        def parallel(port):
            start = time.monotonic()
            counts = pool.map(pop3_fetch, [(port, a, tls) for a in suite.accounts])
            if min(counts) != POP3_MESSAGES:
                raise RuntimeError("POP3: %r messages listed" % counts)
            return sum(counts) / (time.monotonic() - start)

        for port in (suite.pop3_port, dovecot.port):  # warm caches and Dovecot's indexes
            parallel(port)
        report(prefix + "_1session", *side_by_side(settings, lambda: one(suite.pop3_port),
                                                   lambda: one(dovecot.port)), "msg/s")
        report(prefix + "_8procs", *side_by_side(settings, lambda: parallel(suite.pop3_port),
                                                 lambda: parallel(dovecot.port)), "msg/s")
    suite.stop("pellar")
    dovecot.stop()


@timed
def pop3(settings, suite, dovecot):
    pop3_figures(settings, suite, dovecot)


# --- TLS ---------------------------------------------------------------------------------------

class SmtpClient:
    """The SMTP client of the TLS figures, the same for both servers: each command waits for
    its reply (no pipelining); with a TLS context the session goes over STARTTLS and says
    EHLO again."""

    def __init__(self, port, context=None):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=60)
        self.buffer = b""
        self.reply(b"220")
        self.command(b"EHLO client.example", b"250")
        if context:
            self.command(b"STARTTLS", b"220")
            self.sock = context.wrap_socket(self.sock)
            self.command(b"EHLO client.example", b"250")

    def reply(self, code):
        """Reads one reply (its last line has a space after the code)."""
        while True:
            end = self.buffer.find(b"\r\n")
            if end < 0:
                data = self.sock.recv(65536)
                if not data:
                    raise RuntimeError("SMTP: connection closed")
                self.buffer += data
                continue
            line, self.buffer = self.buffer[:end], self.buffer[end + 2:]
            if not line.startswith(code):
                raise RuntimeError("SMTP: %r" % line[:80])
            if line[3:4] != b"-":
                return

    def command(self, line, code):
        self.sock.sendall(line + b"\r\n")
        self.reply(code)

    def send(self, recipient, data):
        self.command(b"MAIL FROM:<sender@remote.example>", b"250")
        self.command(b"RCPT TO:<%s>" % recipient.encode(), b"250")
        self.command(b"DATA", b"354")
        self.sock.sendall(data)
        self.reply(b"250")

    def quit(self):
        self.command(b"QUIT", b"221")
        self.sock.close()


def smtp_message(length):
    """A message of about `length` bytes in 76-character lines, with its end line."""
    head = b"From: <sender@remote.example>\r\nSubject: tls\r\n\r\n"
    line = b"x" * 76 + b"\r\n"
    return head + line * max(1, (length - len(head)) // len(line)) + b".\r\n"


def smtp_sessions(args):
    """One client process: sessions of one message each until `seconds` have passed; the
    messages accepted."""
    port, tls, seconds = args
    context = qvtls.client_context() if tls else None
    data = smtp_message(2048)
    count = 0
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        client = SmtpClient(port, context)
        client.send("u1@" + DOMAIN, data)
        client.quit()
        count += 1
    return count


def session_us(port, tls, samples):
    """Median microseconds of a session without a message: connect, greeting, EHLO (STARTTLS,
    handshake, EHLO), QUIT."""
    context = qvtls.client_context() if tls else None
    times = []
    for _ in range(samples):
        start = time.perf_counter()
        SmtpClient(port, context).quit()
        times.append((time.perf_counter() - start) * 1e6)
    return statistics.median(times)


@timed
def tls(settings, root, bin_dir):
    """SMTP intake over STARTTLS at 8 sessions (Hollin's queue / Postfix's hold queue), the
    handshake cost per connection, and POP3 over STLS, by a suite that setup installed with a
    self-signed certificate; Postfix and Dovecot get the same certificate and key."""
    suite = qvbench.Suite(bin_dir, os.path.join(root, "suite-tls"), ACCOUNTS,
                          tls_host="mail." + DOMAIN)
    certificate = suite.tls_files()
    print("# TLS: %s as setup --batch wrote it (%s), to Postfix and Dovecot as well"
          % (certificate[0], certificate_type(certificate[0])), flush=True)
    postfix = dovecot = None
    try:
        postfix = qvbench.Postfix(os.path.join(root, "postfix-tls"), suite.accounts, certificate)
        dovecot = qvbench.Dovecot(os.path.join(root, "dovecot-tls"), certificate)
        suite.start("logmere")
        suite.start("hollin")
        with multiprocessing.Pool(8) as pool:
            def intake_rate(port, clear, starttls):
                clear()
                start = time.monotonic()
                counts = pool.map(smtp_sessions, [(port, starttls, settings.intake_seconds)] * 8)
                return sum(counts) / (time.monotonic() - start)

            for starttls, name in ((True, "smtp_starttls_2k_s8"), (False, "smtp_clear_2k_s8")):
                report(name, *side_by_side(
                    settings, lambda: intake_rate(suite.smtp_port, suite.clear_queue, starttls),
                    lambda: intake_rate(postfix.tls_port, postfix.delete_held, starttls)),
                    "msg/s")
        suite.clear_queue()
        postfix.delete_held()

        def cost(name, port):
            clear = session_us(port, False, settings.handshake_samples)
            secure = session_us(port, True, settings.handshake_samples)
            progress("  %s session: %.0f us in clear text, %.0f us with STARTTLS"
                     % (name, clear, secure))
            return secure - clear

        report("starttls_handshake_us", *side_by_side(
            settings, lambda: cost("Hollin", suite.smtp_port),
            lambda: cost("Postfix", postfix.tls_port)), "us", lower_is_better=True)
        pop3_figures(settings, suite, dovecot, tls=True)
    finally:
        suite.stop_all()
        if postfix:
            postfix.stop()
        if dovecot:
            dovecot.stop()


def certificate_type(path):
    """"P-256" or "RSA-2048": the kind of key a PEM certificate holds."""
    with open(path, "rb") as f:
        key = x509.load_pem_x509_certificate(f.read()).public_key()
    names = {"secp256r1": "P-256", "secp384r1": "P-384"}
    if hasattr(key, "curve"):
        return names.get(key.curve.name, key.curve.name)
    return "RSA-%d" % key.key_size


# --- delivery ----------------------------------------------------------------------------------

def inject(port, messages, accounts):
    """Sends messages/len(accounts) 2 KiB messages to each account, 8 sessions at a time."""
    for account in accounts:
        qvbench.smtp_source(port, 8, messages // len(accounts), 2048, account + "@" + DOMAIN)


def queue_file(account, n, size):
    """A queue file as the receiver writes it: envelope lines, trace line, header, body."""
    text = ("X-Envelope-From: <sender@remote.example>\r\nX-Envelope-To: <%s@%s>\r\n"
            "Received: from client.example ([127.0.0.1])\r\n\tby bench.test with Quorvane "
            "SMTP Server Version 2.10.3332.1\r\n\tfor <%s@%s>; Tue, 1 Dec 2026 10:00:00 +0000\r\n"
            "From: <sender@remote.example>\r\nTo: <%s@%s>\r\nSubject: queued %d\r\n\r\n"
            % (account, DOMAIN, account, DOMAIN, account, DOMAIN, n))
    return (text + "x" * max(0, size - len(text))).encode()


def fill_queue(suite, messages):
    """Queue files for the accounts in turn, each placed by rename as the receiver does."""
    for n in range(messages):
        account = suite.accounts[n % len(suite.accounts)]
        temp = os.path.join(suite.queue, ".fill")
        with open(temp, "wb") as f:
            f.write(queue_file(account, n, 2048))
        os.rename(temp, os.path.join(suite.queue, "2026120110%08d.eml" % n))


@timed
def drain(settings, suite, postfix):
    total = settings.drain_messages // ACCOUNTS * ACCOUNTS

    def ours():
        suite.clear_mailboxes()
        suite.clear_queue()
        fill_queue(suite, total)
        queued = qvbench.count_files(suite.queue, ".eml")
        start = time.monotonic()
        suite.start("sortwell")
        done = qvbench.wait_until(lambda: suite.delivered() >= queued, 600)
        suite.stop("sortwell")
        return queued / (done - start)

    def anchor():
        postfix.clear_mailboxes()
        inject(postfix.hold_port, total, suite.accounts)
        qvbench.wait_until(lambda: postfix.held() >= total, 60)
        held = postfix.held()
        start = time.monotonic()
        postfix.release_held()
        done = qvbench.wait_until(lambda: postfix.delivered() >= held, 600)
        return held / (done - start)

    report("drain_2k", *side_by_side(settings, ours, anchor), "msg/s")


@timed
def end_to_end(settings, suite, postfix):
    """8 smtp-source processes, one session each to its own account; the time from the first
    connection until every message accepted is in its mailbox."""
    def run(port, clear, queued, delivered):
        clear()
        start = time.monotonic()
        procs = [multiprocessing.Process(
            target=qvbench.smtp_source,
            args=(port, 1, settings.e2e_messages // ACCOUNTS, 2048, a + "@" + DOMAIN, 300))
            for a in suite.accounts]
        for proc in procs:
            proc.start()
        for proc in procs:
            proc.join()
        done = qvbench.wait_until(lambda: queued() == 0, 600)
        return delivered() / (done - start)

    suite.start("sortwell")
    ours, anchor = side_by_side(
        settings,
        lambda: run(suite.smtp_port, suite.clear_mailboxes,
                    lambda: qvbench.count_files(suite.queue, ".eml"), suite.delivered),
        lambda: run(postfix.port, postfix.clear_mailboxes, postfix.queued, postfix.delivered))
    suite.stop("sortwell")
    report("e2e_2k", ours, anchor, "msg/s")


@timed
def latency(settings, suite, postfix):
    def delivered(server):
        return qvbench.count_files(server.mailbox("u1"), "")
    def ours(n):
        temp = os.path.join(suite.queue, ".latency")
        with open(temp, "wb") as f:
            f.write(queue_file("u1", n, 0))
            os.fsync(f.fileno())
        before = delivered(suite)
        os.rename(temp, os.path.join(suite.queue, "2026120100%08d.eml" % n))
        start = time.monotonic()
        done = qvbench.wait_until(lambda: delivered(suite) > before, 60, poll=0.0005)
        return (done - start) * 1000

    def anchor(n):
        before = delivered(postfix)
        with smtplib.SMTP("127.0.0.1", postfix.port) as smtp:
            smtp.sendmail("sender@remote.example", ["u1@" + DOMAIN],
                          "Subject: latency %d\r\n\r\nlatency probe %d\r\n" % (n, n))
            start = time.monotonic()
        done = qvbench.wait_until(lambda: delivered(postfix) > before, 60, poll=0.0005)
        return (done - start) * 1000

    suite.start("sortwell")
    a, b = [], []
    for n in range(settings.latency_samples):
        # A delivery starts the next idle wait, so each probe comes after a random pause
        # spread over several seconds, longer than the waits last: it falls anywhere in one.
        time.sleep(random.uniform(0.1, 4.1))
        a.append(ours(n))
        time.sleep(random.uniform(0.1, 4.1))
        b.append(anchor(n))
    suite.stop("sortwell")
    report("idle_latency_median_ms", statistics.median(a), statistics.median(b), "ms", True)
    report("idle_latency_p99_ms", percentile(a, 99), percentile(b, 99), "ms", True)


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(len(ordered) * p / 100))]


def load_average():
    return " ".join("%.2f" % x for x in os.getloadavg())


FIGURES = ("smtp", "pop3", "drain", "e2e", "latency", "tls")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--bin", default=qvbench.DEFAULT_BIN)
    parser.add_argument("--quick", action="store_true", help="shorter runs (a few minutes)")
    parser.add_argument("--only", nargs="*", choices=FIGURES, default=FIGURES)
    args = parser.parse_args()
    settings = Settings(args.quick)
    root = tempfile.mkdtemp(prefix="qv-compare-", dir="/var/tmp")
    os.chmod(root, 0o755)  # Postfix's and Dovecot's unprivileged processes reach their files
    print("# load average %s at the start; %d processors" % (load_average(), os.cpu_count()),
          flush=True)
    suite = postfix = dovecot = None
    try:
        suite = qvbench.Suite(os.path.abspath(args.bin), os.path.join(root, "suite"), ACCOUNTS)
        for program in ("hollin", "pellar"):
            print("# %s.cfg as setup writes it: MaxThreads %s, Backlog %s" % (
                program, suite.setting(program, "MaxThreads"), suite.setting(program, "Backlog")),
                flush=True)
        postfix = qvbench.Postfix(os.path.join(root, "postfix"), suite.accounts)
        dovecot = qvbench.Dovecot(os.path.join(root, "dovecot"))
        suite.start("logmere")
        suite.start("hollin")
        if "smtp" in args.only:
            intake(settings, suite, postfix)
        if "pop3" in args.only:
            pop3(settings, suite, dovecot)
        if "drain" in args.only:
            drain(settings, suite, postfix)
        if "e2e" in args.only:
            end_to_end(settings, suite, postfix)
        if "latency" in args.only:
            latency(settings, suite, postfix)
        if "tls" in args.only:
            tls(settings, root, os.path.abspath(args.bin))
        print("# load average %s at the end" % load_average(), flush=True)
    finally:
        if suite:
            suite.stop_all()
        if postfix:
            postfix.stop()
        if dovecot:
            dovecot.stop()
        shutil.rmtree(root, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
