"""Pellar under test: a configuration directory with accounts and message files, the service
started in console mode on a free loopback port, and helpers to log in and read answers."""

import mailbox
import os
import socket
import subprocess

import qvtest


def canonical_host_name():
    """The resolver's canonical name of this machine, as the greeting names it."""
    try:
        return socket.getaddrinfo(socket.gethostname(), None, socket.AF_INET, 0, 0,
                                  socket.AI_CANONNAME)[0][3] or "(unknown)"
    except OSError:
        return "(unknown)"


GREETING = "+OK %s Quorvane POP3 Server Version 2.10.3332.1\r\n" % canonical_host_name()


class PellarCase(qvtest.ConfigTestCase):
    """A fresh configuration directory, accounts made by each test, and Pellar on a free port."""

    extra_config = {}

    def start_pellar(self, **config):
        self.port = qvtest.free_port()
        entries = {"Port": self.port, "Interface": "127.0.0.1", "SpoolDir": self.cfg.spool}
        entries.update(self.extra_config)
        entries.update(config)
        self.cfg.write_config("pellar.cfg", entries)
        self.svc = self.start("pellar")
        self.assertTrue(self.svc.wait_for_port(self.port), self.svc.output())
        return self.svc

    def add_messages(self, account, messages):
        """Writes {file name: bytes} into the account directory; returns their paths."""
        directory = os.path.join(self.cfg.spool, account)
        paths = []
        for name, content in messages.items():
            path = os.path.join(directory, name)
            with open(path, "wb") as f:
                f.write(content)
            paths.append(path)
        return paths

    def connect(self):
        conv = qvtest.Conversation(self.port)
        self.addCleanup(conv.close)
        self.assertEqual(GREETING.encode("latin-1"), conv.read_line())
        return conv

    def login(self, user, password):
        conv = self.connect()
        conv.send("USER %s\r\nPASS %s\r\n" % (user, password))
        self.assertEqual(b"+OK password required\r\n", conv.read_line())
        line = conv.read_line()
        self.assertTrue(line.startswith(b"+OK "), line)
        return conv


# Appends the message on standard input to the mbox file named by $1 with its "From " line.
MDA_SCRIPT = """#!/bin/sh
{ printf 'From fetchmail Thu Jan  1 00:00:00 1970\\n'; tr -d '\\r'; printf '\\n'; } >> "$1"
"""


def fetch_all(case, port=None, tls="sslproto ''", home="home"):
    """Runs fetchmail for alice (password "secret") against the case's Pellar (or `port`),
    delivering into an mbox through the MDA script; returns the mbox's messages. `tls` is the
    fetchmailrc's TLS wording: none by default, "sslproto TLS1.2+" for STLS, "ssl" for a port
    where TLS starts at once."""
    os.makedirs(case.cfg.path(home))
    mbox = case.cfg.path(home, "mbox")
    mda = case.cfg.write(home + "/mda.sh", MDA_SCRIPT, mode=0o755)
    rc = case.cfg.write(home + "/fetchmailrc",
                        "set no syslog\n"
                        "poll 127.0.0.1 with protocol pop3 port %d auth password\n"
                        "  user alice there with password secret is alice here\n"
                        "  %s no sslcertck\n"
                        "  mda \"%s %s\"\n" % (port or case.port, tls, mda, mbox), mode=0o600)
    env = dict(os.environ, HOME=case.cfg.path(home), FETCHMAILHOME=case.cfg.path(home))
    result = subprocess.run(["fetchmail", "--fetchmailrc", rc, "--nodetach", "--all",
                             "--idfile", case.cfg.path(home, "ids")],
                            capture_output=True, env=env, timeout=60)
    case.assertEqual(0, result.returncode, result.stdout + result.stderr)
    box = mailbox.mbox(mbox)
    try:
        return list(box)
    finally:
        box.close()
