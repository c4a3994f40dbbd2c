"""Bytes an attacker sends: lines ended by a bare LF inside the data (so that a reader that
takes a bare LF for a line end would see a different message), control characters meant to
end a line inside the queue file, ESMTP parameters after the path, and clients that trickle a
byte now and then to hold a session for ever."""

import os
import smtplib
import socket
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from hollin_case import EHLO_REPLY, QUEUED, START_DATA, HollinCase  # noqa: E402

# The message ends at the CR LF "." CR LF only; a reader that ends lines at a bare LF would
# see it end after "line2" and take the rest for POP3 replies or SMTP commands.
SMUGGLED = (b"Subject: real\r\n\r\nline1\r\nline2\n.\n+OK 77 octets\nSubject: FAKE-INJECTED\n\n"
            b"hello from attacker\n.\n+OK\r\n.\r\n")
STORED_BODY = (b"line1\r\nline2\r\n..\r\n+OK 77 octets\r\nSubject: FAKE-INJECTED\r\n\r\n"
               b"hello from attacker\r\n..\r\n+OK")


class BareLineFeeds(HollinCase):

    def setUp(self):
        super().setUp()
        self.start_hollin()

    def assert_stored_body(self, body):
        [name] = self.queue_files()
        content = self.read_queue_file(name)
        self.assertNotRegex(content, rb"[^\r]\n", "a bare LF was stored")
        self.assertTrue(content.endswith(b"\r\n\r\n" + body), content)

    def test_data_stores_bare_line_feeds_as_line_ends_with_the_dot_doubled(self):
        self.send_message(["bob@example.org"], SMUGGLED).send("QUIT\r\n")
        self.assert_stored_body(STORED_BODY)

    def test_bdat_stores_bare_line_feeds_like_data(self):
        chunk = SMUGGLED[:-5]  # BDAT data is not dot-stuffed and has no end line
        self.dialogue([("EHLO client.example\r\n", EHLO_REPLY),
                       ("MAIL FROM:<a@remote.example>\r\n", [None]),
                       ("RCPT TO:<bob@example.org>\r\n", [None]),
                       (b"BDAT %d LAST\r\n" % len(chunk) + chunk,
                        ["250 %d bytes accepted and mail queued for delievery\r\n" % len(chunk)])])
        self.assert_stored_body(STORED_BODY)

    def test_a_bare_line_feed_dot_does_not_end_the_data(self):
        conv = self.send_message(["bob@example.org"], b"Subject: x\r\n\r\na\n.\nMAIL FROM:<x@y>\r\n.\r\n")
        conv.send("NOOP\r\n")
        self.assertEqual(b"250 server ready\r\n", conv.read_line())
        self.assert_stored_body(b"a\r\n..\r\nMAIL FROM:<x@y>")


class ControlCharacters(HollinCase):

    def setUp(self):
        super().setUp()
        self.start_hollin()

    def test_envelope_addresses_with_a_control_character_are_refused(self):
        self.dialogue([
            ("EHLO client.example\r\n", EHLO_REPLY),
            ("MAIL FROM:<a\rX-Envelope-To: <bob@example.org>\r\n", ["550 sender not valid\r\n"]),
            ("MAIL FROM:<a\x00b@remote.example>\r\n", ["550 sender not valid\r\n"]),
            ("MAIL FROM:<a@remote.example>\r\n", ["250 sender <a@remote.example> ok\r\n"]),
            ("RCPT TO:<bob@example.org\rX-Injected: 1>\r\n",
             ["550 recipient <bob@example.org?X-Injected: 1> not found\r\n"]),
            ("RCPT TO:<bob\x1b@example.org>\r\n", ["550 recipient <bob?@example.org> not found\r\n"]),
            ("DATA\r\n", ["554 no recipients specified\r\n"]),
        ])
        self.assertEqual([], self.queue_files())

    def test_helo_name_control_characters_are_written_as_question_marks(self):
        self.dialogue([("EHLO evil\rX-Envelope-To: <ann@example.org>\r\n", [None] * len(EHLO_REPLY)),
                       ("MAIL FROM:<a@remote.example>\r\n", [None]),
                       ("RCPT TO:<bob@example.org>\r\n", [None]),
                       ("DATA\r\n", [START_DATA]),
                       ("Subject: x\r\n\r\nhi\r\n.\r\n", [QUEUED])])
        [name] = self.queue_files()
        content = self.read_queue_file(name)
        self.assertIn(b"Received: from evil?X-Envelope-To: (", content)
        self.assertEqual(1, sum(line.startswith(b"X-Envelope-To:")
                                for line in content.split(b"\r\n")), content)
        self.assertNotIn(b"\r\r", content)
        self.assertIn("evil?X-Envelope-To", self.svc.output())


class EsmtpParameters(HollinCase):

    def test_parameters_after_the_path_are_not_the_address(self):
        self.start_hollin()
        self.dialogue([("EHLO client.example\r\n", EHLO_REPLY),
                       ("MAIL FROM:<a@remote.example> BODY=8BITMIME SIZE=12\r\n",
                        ["250 sender <a@remote.example> ok\r\n"]),
                       ("RCPT TO:<bob@example.org> NOTIFY=NEVER\r\n",
                        ["250 recipient <bob@example.org> ok\r\n"]),
                       ("RSET\r\n", [None]),
                       ("MAIL FROM:<b@remote.example> AUTH=<>\r\n",
                        ["250 sender <b@remote.example> ok\r\n"])])
        with smtplib.SMTP("127.0.0.1", self.port, timeout=10) as client:
            client.sendmail("c@remote.example", ["bob@example.org"], b"Subject: x\r\n\r\nhi\r\n",
                            mail_options=["BODY=8BITMIME"])
        [name] = self.queue_files()
        self.assertTrue(self.read_queue_file(name).startswith(
            b"X-Envelope-From: <c@remote.example>\r\nX-Envelope-To: <bob@example.org>\r\n"))


class TricklingClients(HollinCase):
    """Timeout bounds a command line from its first byte, and a transfer of data by the time-out
    plus a second for every 8 KiB; a byte now and then no longer keeps a session alive."""

    def start_data(self):
        """Hollin with a 2-second Timeout, and a session that has just been told to send data."""
        self.start_hollin({"Timeout": 2})
        return self.dialogue([("EHLO client.example\r\n", EHLO_REPLY),
                              ("MAIL FROM:<a@remote.example>\r\n", [None]),
                              ("RCPT TO:<bob@example.org>\r\n", [None]),
                              ("DATA\r\n", [START_DATA])])

    def trickle(self, conv, data, pause=0.5):
        """Sends one byte at a time; the seconds until the receiver closed the connection."""
        conv.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        start = time.monotonic()
        try:
            for byte in data:
                conv.send(bytes([byte]))
                time.sleep(pause)
        except OSError:
            return time.monotonic() - start
        self.fail("the receiver read %d trickled bytes" % len(data))

    def test_a_trickled_command_line_is_cut_off(self):
        self.start_hollin({"Timeout": 2})
        elapsed = self.trickle(self.connect(), b"NOOP" * 30)
        self.assertLess(elapsed, 10)
        self.wait_for_log("info", "connection timed out, closing session")

    def test_trickled_data_is_cut_off(self):
        conv = self.start_data()
        elapsed = self.trickle(conv, b"x" * 60)
        self.assertLess(elapsed, 10)
        self.assertEqual([], self.queue_files())

    def test_trickling_clients_at_the_session_limit_let_the_next_one_in(self):
        limit = os.sysconf("SC_NPROCESSORS_ONLN")
        self.start_hollin({"Timeout": 2, "MaxThreads": 1})
        tricklers = [self.connect() for _ in range(limit)]
        for conv in tricklers:
            conv.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        waiting = self.connect(greeting=None)
        waiting.sock.settimeout(0.3)
        greeted = False
        for _ in range(40):  # at most 20 s of trickling
            for conv in tricklers:
                try:
                    conv.send(b"N")
                except OSError:
                    pass
            try:
                greeted = waiting.read_line().startswith(b"220 ")
                break
            except socket.timeout:
                time.sleep(0.2)
        self.assertTrue(greeted)

    def test_a_slow_honest_transfer_gets_through(self):
        conv = self.start_data()
        line = b"y" * 2000 + b"\r\n"
        for _ in range(12):  # 3 s in all, 8 KiB a second: over the time-out, within the rate
            conv.send(line)
            time.sleep(0.25)
        conv.send(b".\r\n")
        self.assertEqual(QUEUED.encode(), conv.read_line())


if __name__ == "__main__":
    unittest.main()
