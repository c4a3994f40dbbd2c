"""Pellar serving message files: RETR and TOP byte for byte, deletions at QUIT only, and files
that change under a logged-in session (removed, locked by another program)."""

import fcntl
import os
import socket
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from pellar_fixture import PellarCase  # noqa: E402

END = b"\r\n.\r\n"
FIVE_LINES = (b"Received: from x\r\n\tby y\r\nSubject: five\r\n\r\n"
              b"one\r\n..two starts with a stuffed dot\r\nthree\r\nfour\r\nfive")
MESSAGES = {
    "20261201080000000.eml": FIVE_LINES,
    "20261201080000001.eml": b"Subject: ends with CR LF\r\n\r\nbody\r\n",
    "20261201080000002.eml": b"only a header line, no body",
    "20261201080000003.eml": b"Subject: bytes\r\n\r\n\x00\xff\x80 binary\r\n.\r\nafter",
}
NAMES = sorted(MESSAGES)


class Messages(PellarCase):
    def setUp(self):
        super().setUp()
        self.account = self.cfg.add_account("alice", "secret")
        self.paths = self.add_messages("alice", MESSAGES)
        self.start_pellar()

    def retr(self, conv, number, readable=True):
        """The size the answer announces and the bytes that follow it (message and END)."""
        conv.send("RETR %d\r\n" % number)
        head = conv.read_line()
        size = int(head.split()[1])
        self.assertEqual(b"+OK %d octets\r\n" % size, head)
        return size, conv.read_exactly((size if readable else 0) + len(END))

    def test_retr_sends_the_stored_bytes_and_the_terminator(self):
        conv = self.login("alice", "secret")
        for number, name in enumerate(NAMES, 1):
            with self.subTest(name):
                size, data = self.retr(conv, number)
                self.assertEqual(len(MESSAGES[name]), size)
                self.assertEqual(MESSAGES[name] + END, data)
        conv.send("NOOP\r\n")
        self.assertEqual(b"+OK server ready\r\n", conv.read_line())

    def test_top(self):
        header = b"Received: from x\r\n\tby y\r\nSubject: five\r\n\r\n"
        cases = [
            ("TOP 1 2", header + b"one\r\n..two starts with a stuffed dot" + END),
            ("top 1 5", header + b"one\r\n..two starts with a stuffed dot\r\nthree\r\nfour\r\nfive"
             + END),
            ("TOP 1 9", FIVE_LINES + END),
            ("TOP 2 1", b"Subject: ends with CR LF\r\n\r\nbody" + END),
            ("TOP 2 2", b"Subject: ends with CR LF\r\n\r\nbody\r\n" + END),
            ("TOP 3 1", b"only a header line, no body\r\n\r\n" + END),
            ("TOP 4 1", b"Subject: bytes\r\n\r\n\x00\xff\x80 binary" + END),
        ]
        conv = self.login("alice", "secret")
        for command, expected in cases:
            with self.subTest(command):
                conv.send(command + "\r\n")
                self.assertEqual(b"+OK\r\n", conv.read_line())
                self.assertEqual(expected, conv.read_exactly(len(expected)))

    def test_dele_then_quit_deletes_only_the_marked_files(self):
        conv = self.login("alice", "secret")
        conv.send("DELE 1\r\nDELE 3\r\n")
        conv.read_line(), conv.read_line()
        self.assertEqual(NAMES, self.cfg.files(self.account))
        conv.send("QUIT\r\n")
        self.assertEqual(b"+OK goodbye\r\n", conv.read_line())
        self.assertEqual([NAMES[1], NAMES[3]], self.cfg.files(self.account))

    def test_dele_then_dropped_connection_or_rset_deletes_nothing(self):
        conv = self.login("alice", "secret")
        conv.send("DELE 1\r\n")
        self.assertEqual(b"+OK mail 1 marked for deletion\r\n", conv.read_line())
        conv.close()
        conv = self.login("alice", "secret")
        conv.send("DELE 2\r\nRSET\r\nUSER alice\r\nPASS secret\r\nQUIT\r\n")
        for _ in range(5):
            conv.read_line()
        self.assertTrue(conv.closed_by_peer())
        self.assertEqual(NAMES, self.cfg.files(self.account))

    def test_file_removed_after_login(self):
        conv = self.login("alice", "secret")
        os.unlink(self.paths[1])
        size, data = self.retr(conv, 2, readable=False)
        self.assertEqual(len(MESSAGES[NAMES[1]]), size)
        self.assertEqual(END, data)
        conv.send("DELE 2\r\nQUIT\r\n")
        self.assertEqual(b"+OK mail 2 marked for deletion\r\n", conv.read_line())
        self.assertEqual(b"+OK goodbye\r\n", conv.read_line())
        self.assertTrue(self.svc.wait_for_output("error: The file could not be located.\n"))
        self.assertEqual([NAMES[0], NAMES[2], NAMES[3]], self.cfg.files(self.account))

    def test_a_locked_file_is_neither_read_nor_deleted(self):
        with open(self.paths[0], "rb") as held:
            fcntl.flock(held, fcntl.LOCK_EX)
            conv = self.login("alice", "secret")
            _, data = self.retr(conv, 1, readable=False)
            self.assertEqual(END, data)
            conv.send("DELE 1\r\nQUIT\r\n")
            conv.read_line(), conv.read_line()
            self.assertTrue(conv.closed_by_peer())
        self.assertTrue(self.svc.wait_for_output(
            "error: SHARE.EXE was not loaded, or a shared region was locked.\n"))
        self.assertEqual(NAMES, self.cfg.files(self.account))

    def test_two_sessions_number_alike_and_each_deletes_at_its_quit(self):
        first = self.login("alice", "secret")
        second = self.login("alice", "secret")
        for conv in (first, second):
            conv.send("UIDL 4\r\n")
            self.assertEqual(b"+OK 4 20261201080000003\r\n", conv.read_line())
        first.send("DELE 1\r\nQUIT\r\n")
        first.read_line(), first.read_line()
        second.send("DELE 1\r\nDELE 2\r\nQUIT\r\n")
        for _ in range(3):
            second.read_line()
        self.assertTrue(second.closed_by_peer())
        self.assertEqual(NAMES[2:], self.cfg.files(self.account))

    def test_new_files_are_seen_at_the_next_login(self):
        conv = self.login("alice", "secret")
        self.add_messages("alice", {"20261231000000000.eml": b"late\r\n\r\nx",
                                    "not-a-message.txt": b"ignored"})
        conv.send("STAT\r\nQUIT\r\n")
        total = sum(len(m) for m in MESSAGES.values())
        self.assertEqual(b"+OK 4 %d\r\n" % total, conv.read_line())
        conv = self.login("alice", "secret")
        conv.send("STAT\r\n")
        self.assertEqual(b"+OK 5 %d\r\n" % (total + 9), conv.read_line())

    def test_a_link_named_like_a_message_is_not_served(self):
        target = self.cfg.write("elsewhere.txt", b"someone else's file")
        os.symlink(target, os.path.join(self.account, "20261231000000000.eml"))
        conv = self.login("alice", "secret")
        conv.send("STAT\r\nRETR 5\r\nQUIT\r\n")
        total = sum(len(m) for m in MESSAGES.values())
        self.assertEqual(b"+OK 4 %d\r\n" % total, conv.read_line())
        self.assertTrue(conv.read_line().startswith(b"-ERR"))


def memory_kib(pid, field):
    """VmRSS or VmHWM (peak) of a process, in KiB."""
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    raise AssertionError("no %s for %d" % (field, pid))


class LargeMessage(PellarCase):
    SIZE = 50 * 1024 * 1024

    @unittest.skipIf(os.environ.get("QV_SANITIZE") == "thread",
                     "the thread sanitizer's shadow memory is several times the data")
    def test_retr_of_50_mib_holds_about_one_copy(self):
        account = self.cfg.add_account("alice", "secret")
        line = b"x" * 1022 + b"\r\n"
        content = b"Subject: big\r\n\r\n" + line * (self.SIZE // len(line))
        self.add_messages("alice", {"20261201080000000.eml": content})
        svc = self.start_pellar()
        conv = self.login("alice", "secret")
        before = memory_kib(svc.proc.pid, "VmRSS")
        conv.send("RETR 1\r\n")
        self.assertEqual(b"+OK %d octets\r\n" % len(content), conv.read_line())
        received = bytearray(conv.pending)
        while len(received) < len(content) + len(END):
            chunk = conv.sock.recv(1 << 20)
            self.assertTrue(chunk, "connection closed after %d bytes" % len(received))
            received += chunk
        self.assertEqual(content + END, received)
        grown_mib = (memory_kib(svc.proc.pid, "VmHWM") - before) / 1024
        # One copy is 50 MiB (plus a sanitizer's shadow of an eighth); two would pass 100.
        self.assertLess(grown_mib, 80, "peak grew by %.1f MiB" % grown_mib)
        self.assertEqual(1, len(self.cfg.files(account)))

    def test_a_client_that_stops_reading_is_given_up_after_the_timeout(self):
        self.cfg.add_account("alice", "secret")
        self.add_messages("alice", {"20261201080000000.eml": b"x" * self.SIZE})
        self.start_pellar(Timeout=1)
        with socket.socket() as client:
            # A small receive window, so that the answer cannot vanish into socket buffers.
            client.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 65536)
            client.connect(("127.0.0.1", self.port))
            client.sendall(b"USER alice\r\nPASS secret\r\nRETR 1\r\n")
            # Nothing is read while the send and the following read time out (a second each).
            time.sleep(4)
            received = 0
            while True:
                chunk = client.recv(1 << 20)
                if not chunk:
                    break
                received += len(chunk)
        self.assertLess(received, self.SIZE)


if __name__ == "__main__":
    unittest.main()
