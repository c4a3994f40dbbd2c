"""Helpers of Sendle's black-box tests: a scripted SMTP peer that records every byte, message
files in the queue format, a loopback DNS server, and runs of sendle (optionally in a private
mount namespace whose /etc/resolv.conf names a loopback server only)."""

import os
import shutil
import socket
import subprocess
import tempfile
import threading
import time

import qvnet
import qvtest

HOSTNAME = socket.gethostname()

# Replies of a well-behaved server, by step.
DEFAULT_REPLIES = {
    "GREETING": b"220 peer ready\r\n",
    "HELO": b"250 peer hello\r\n",
    "MAIL": b"250 sender ok\r\n",
    "RCPT": b"250 recipient ok\r\n",
    "DATA": b"354 go ahead\r\n",
    "END": b"250 queued\r\n",
    "RSET": b"250 reset\r\n",
    "QUIT": b"221 bye\r\n",
}

CLOSE = "close"    # close the connection instead of replying
SILENT = "silent"  # say nothing and keep the connection open


class Segments(list):
    """A reply sent as several TCP segments, with a pause between them."""


class ThenClose(bytes):
    """A reply after which the peer closes the connection."""


class SmtpPeer:
    """A scripted SMTP server (on 127.0.0.1 unless told). `script` maps a step (GREETING,
    HELO, MAIL, RCPT, DATA, END, RSET, QUIT) to a reply: bytes, Segments, ThenClose, CLOSE,
    SILENT, or a list of those used one per occurrence of the step (the last one repeats)."""

    def __init__(self, script=None, address="127.0.0.1", port=0):
        self.script = dict(DEFAULT_REPLIES)
        self.script.update(script or {})
        self.counts = {}
        self.received = []   # bytes the client sent, one entry per connection
        self.messages = []   # message bytes after each DATA, terminator included
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind((address, port))
        self.listener.listen(5)
        self.port = self.listener.getsockname()[1]
        self.stopping = False
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    def stop(self):
        self.stopping = True
        try:
            self.listener.shutdown(socket.SHUT_RDWR)  # wakes the blocked accept
        except OSError:
            pass
        self.listener.close()
        self.thread.join(5)

    def transcript(self, index=0):
        return bytes(self.received[index]) if index < len(self.received) else b""

    def _reply_for(self, step):
        entry = self.script[step]
        if isinstance(entry, list) and not isinstance(entry, Segments):
            n = self.counts.get(step, 0)
            self.counts[step] = n + 1
            return entry[min(n, len(entry) - 1)]
        return entry

    def _answer(self, conn, step):
        """Sends the reply of a step; returns its bytes, or None when the connection ends."""
        reply = self._reply_for(step)
        if reply == CLOSE:
            return None
        if reply == SILENT:
            while not self.stopping:
                time.sleep(0.05)
            return None
        pieces = reply if isinstance(reply, Segments) else [reply]
        for piece in pieces:
            conn.sendall(piece)
            if len(pieces) > 1:
                time.sleep(0.1)
        if step == "QUIT" or isinstance(reply, ThenClose):
            return None
        return b"".join(pieces)

    def _serve(self):
        while not self.stopping:
            try:
                conn, _ = self.listener.accept()
            except OSError:
                return
            with conn:
                conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
                record = bytearray()
                self.received.append(record)
                try:
                    self._session(conn, record)
                except OSError:
                    pass

    def _session(self, conn, record):
        pending = bytearray()

        def read_until(marker):
            while marker not in pending:
                chunk = conn.recv(65536)
                if not chunk:
                    return None
                record.extend(chunk)
                pending.extend(chunk)
            end = pending.index(marker) + len(marker)
            data = bytes(pending[:end])
            del pending[:end]
            return data

        if self._answer(conn, "GREETING") is None:
            return
        while True:
            line = read_until(b"\r\n")
            if line is None:
                return
            verb = line[:4].decode("latin-1").upper()
            step = verb if verb in ("HELO", "MAIL", "RCPT", "DATA", "RSET", "QUIT") else "HELO"
            reply = self._answer(conn, step)
            if reply is None:
                return
            if step == "DATA" and reply.startswith(b"354"):
                # The data phase: everything up to and including the terminating line.
                message = read_until(b"\r\n.\r\n")
                if message is None:
                    return
                self.messages.append(message)
                if self._answer(conn, "END") is None:
                    return


def message_file(sender, recipient, subject="test", body=b"Hello.\r\nSecond line.",
                 message_id="20261212101010000042@test.host", extra=b""):
    """A message file as the delivery agent writes it into the outgoing directory, and the
    DATA bytes Sendle must send for it (headers without envelope lines, CR LF . CR LF)."""
    headers = (b"Message-ID: <" + message_id.encode() + b">\r\n"
               b"From: " + sender.encode() + b"\r\n"
               b"To: " + recipient.encode() + b"\r\n"
               b"Subject: " + subject.encode() + b"\r\n"
               b"Date: 12 Dec 2026 10:10:10 +0000\r\n" + extra)
    envelope = (b"X-Envelope-From: <" + sender.encode() + b">\r\n"
                b"X-Envelope-To: <" + recipient.encode() + b">\r\n")
    file_bytes = envelope + headers + b"\r\n" + body
    data = headers + b"\r\n" + body + b"\r\n.\r\n"
    return file_bytes, data


class Outgoing:
    """A throw-away outgoing directory with a configuration directory beside it."""

    def __init__(self):
        self.config = qvtest.MailConfig()
        self.dir = self.config.outgoing

    def add(self, name, content):
        path = os.path.join(self.dir, name)
        with open(path, "wb") as f:
            f.write(content)
        return path

    def names(self):
        return sorted(os.listdir(self.dir))

    def cleanup(self):
        self.config.cleanup()


def run_sendle(args, cwd, env, stdin=b"", resolv_conf=None, timeout=120):
    """Runs sendle; returns (exit code, output bytes). With `resolv_conf` (text) the run has a
    private mount namespace whose /etc/resolv.conf holds that text, so the system resolver
    asks only the loopback servers it names."""
    command = [qvtest.program("sendle"), *args]
    scratch = None
    if resolv_conf is not None:
        scratch = tempfile.mkdtemp(prefix="qv-resolv-")
        fake = os.path.join(scratch, "resolv.conf")
        with open(fake, "w") as f:
            f.write(resolv_conf)
        command = qvnet.with_private_resolver(fake, command)
    try:
        proc = subprocess.run(command, cwd=cwd, env=env, input=stdin,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout)
    finally:
        if scratch:
            shutil.rmtree(scratch, ignore_errors=True)
    return proc.returncode, proc.stdout


# Verifies each file of a directory with both independent verifiers, Python's dkim module and
# opendkim-testmsg (silent and exit status 0 for a valid signature), and prints
# "<name> <dkim> <opendkim>" per file; runs in a private mount namespace whose resolv.conf
# names the test's dnsmasq, which both verifiers ask through the system resolver.
DKIM_VERIFIER = r"""
import dkim, os, subprocess, sys
directory = sys.argv[1]
for name in sorted(os.listdir(directory)):
    with open(os.path.join(directory, name), "rb") as f:
        message = f.read()
    if b"\nDKIM-Signature:" not in b"\n" + message:
        print(name, "unsigned", "unsigned")
        continue
    python = "valid" if dkim.verify(message) else "invalid"
    run = subprocess.run(["opendkim-testmsg"], input=message, capture_output=True, timeout=30)
    opendkim = "valid" if run.returncode == 0 and not run.stdout + run.stderr else "invalid"
    print(name, python, opendkim)
"""


def dkim_dns(selector, domain, public_base64):
    """A loopback dnsmasq that publishes "v=DKIM1; k=rsa; p=<public_base64>" at
    <selector>._domainkey.<domain>; its `address` goes into a resolv.conf."""
    record = "v=DKIM1; k=rsa; p=" + public_base64
    # TXT strings hold at most 255 bytes; the verifiers join them.
    strings = [record[i:i + 200] for i in range(0, len(record), 200)]
    txt = "--txt-record=%s._domainkey.%s,%s" % (selector, domain, ",".join(strings))
    return qvnet.start_dnsmasq([domain.rsplit(".", 1)[-1]], [txt])


def verify_dkim(messages, dns_address):
    """{name: "valid" | "invalid" | "unsigned"} for (name, bytes) pairs, as both verifiers
    found it; where they disagree, "dkim=<result>,opendkim=<result>"."""
    scratch = tempfile.mkdtemp(prefix="qv-verify-")
    try:
        for name, content in messages:
            with open(os.path.join(scratch, name), "wb") as f:
                f.write(content)
        resolv = scratch + "-resolv.conf"
        with open(resolv, "w") as f:
            f.write("nameserver %s\n" % dns_address)
        command = qvnet.with_private_resolver(resolv, ["/usr/bin/python3", "-c", DKIM_VERIFIER,
                                                       scratch])
        try:
            out = subprocess.run(command, capture_output=True, check=True, timeout=120).stdout
        finally:
            os.remove(resolv)
        results = {}
        for line in out.decode().splitlines():
            name, python, opendkim = line.split()
            same = python == opendkim
            results[name] = python if same else "dkim=%s,opendkim=%s" % (python, opendkim)
        return results
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
