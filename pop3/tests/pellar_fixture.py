"""Pellar under test: a configuration directory with accounts and message files, the service
started in console mode on a free loopback port, and helpers to log in and read answers."""

import os
import socket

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
