"""The command and state table of the receiver as dialogues with exact bytes, and the reader's
handling of commands that arrive together, over-long lines and idle clients."""

import os
import socket
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from hollin_case import EHLO_REPLY, HELO_REPLY, PEER, HollinCase  # noqa: E402

HELO = "HELO client.example\r\n"
EHLO = "EHLO client.example\r\n"
MAIL = ("MAIL FROM:<a@remote.example>\r\n", ["250 sender <a@remote.example> ok\r\n"])
RCPT = ("RCPT TO:<bob@example.org>\r\n", ["250 recipient <bob@example.org> ok\r\n"])
NOOP = ("NOOP\r\n", ["250 server ready\r\n"])
BAD_SEQUENCE = ["503 bad sequence of commands\r\n"]
HELP_FIRST = "214-you may now use one of the following commands:\r\n"
HELP_LAST = "214 end of help\r\n"

# name -> steps of (bytes sent, replies expected in order)
DIALOGUES = {
    "unknown and empty verbs": [
        ("FOO bar\r\n", ["502 command FOO not implemented\r\n"]),
        ("\r\n", ["502 command  not implemented\r\n"]),
        (" NOOP\r\n", ["502 command  not implemented\r\n"]),
        ("MAILX FROM:<a@b>\r\n", ["502 command MAILX not implemented\r\n"]),
    ],
    "verbs in any case": [
        ("ehlo client.example\r\n", EHLO_REPLY),
        ("nOoP\r\n", ["250 server ready\r\n"]),
        ("mail from:<a@remote.example>\r\n", ["250 sender <a@remote.example> ok\r\n"]),
    ],
    "help in each state": [
        ("HELP\r\n", [HELP_FIRST, "214-EHLO HELO HELP NOOP QUIT RSET\r\n", HELP_LAST]),
        (HELO, [HELO_REPLY]),
        ("HELP\r\n", [HELP_FIRST, "214-AUTH HELP MAIL NOOP QUIT RSET\r\n", HELP_LAST]),
        MAIL,
        ("HELP\r\n", [HELP_FIRST, "214-DATA HELP NOOP QUIT RCPT RSET\r\n", HELP_LAST]),
    ],
    "HELO twice is welcome twice": [
        (HELO, [HELO_REPLY]),
        ("HELO other.example\r\n", [HELO_REPLY]),
        MAIL,
    ],
    "HELO after EHLO is refused but resets the envelope": [
        (EHLO, EHLO_REPLY), MAIL, RCPT,
        ("HELO other.example\r\n", ["503 subsequent HELO commands not possible\r\n"]),
        ("DATA\r\n", ["554 no recipients specified\r\n"]),
        RCPT,  # the state stays "sender given"
        (EHLO, ["503 subsequent EHLO commands not possible\r\n"]),
    ],
    "EHLO after HELO is not implemented": [
        (HELO, [HELO_REPLY]),
        (EHLO, ["502 command EHLO not implemented\r\n"]),
        ("AUTH LOGIN\r\n", ["502 command EHLO not implemented\r\n"]),
    ],
    "envelope commands out of sequence": [
        MAIL[:1] + (BAD_SEQUENCE,),
        ("RSET\r\n", ["250 server reset\r\n"]),
        MAIL[:1] + (BAD_SEQUENCE,),
        (HELO, [HELO_REPLY]),
        ("RCPT TO:<bob@example.org>\r\n", BAD_SEQUENCE),
        ("DATA\r\n", ["554 no recipients specified\r\n"]),
        MAIL,
        MAIL[:1] + (BAD_SEQUENCE,),
        ("DATA\r\n", ["554 no recipients specified\r\n"]),
        RCPT,
        ("RSET\r\n", ["250 server reset\r\n"]),
        ("RCPT TO:<bob@example.org>\r\n", BAD_SEQUENCE),
        MAIL,
    ],
    "ETRN": [
        (HELO, [HELO_REPLY]),
        ("ETRN example.org\r\n", ["502 command ETRN not implemented\r\n"]),
    ],
    "ETRN after EHLO": [
        ("ETRN example.org\r\n", ["502 command ETRN not implemented\r\n"]),
        (EHLO, EHLO_REPLY),
        ("ETRN Remote.EXAMPLE\r\n", ["250 ok, queuing for node <remote.example> started\r\n"]),
        MAIL,
        ("ETRN remote.example\r\n", BAD_SEQUENCE),
    ],
    "AUTH mechanisms": [
        (EHLO, EHLO_REPLY),
        ("AUTH CRAM-MD5\r\n", ["504 mechanism CRAM-MD5 not supported\r\n"]),
        ("AUTH cram-md5 xyz\r\n", ["504 mechanism cram-md5 not supported\r\n"]),
    ],
    "refused BDAT chunks are read and discarded": [
        (HELO, [HELO_REPLY]),
        ("BDAT 12\r\nNOOP\r\nNOOP\r\n", ["502 command BDAT not implemented\r\n"]),
        NOOP,
        ("RSET\r\n", ["250 server reset\r\n"]),
    ],
    "BDAT without recipients": [
        (EHLO, EHLO_REPLY), MAIL,
        ("BDAT 6 LAST\r\nNOOP\r\n", ["554 no recipients specified\r\n"]),
        NOOP,
    ],
    "commands sent together are answered one by one": [
        ("NOOP\r\nNOOP\r\nHELO a\r\n", ["250 server ready\r\n", "250 server ready\r\n",
                                         HELO_REPLY]),
    ],
    "an over-long line is refused and the session goes on": [
        ("X" * 5000 + "\r\n", ["500 line too long\r\n"]),
        ("NOOP " + "Y" * 20000 + "\r\nNOOP\r\n", ["500 line too long\r\n", "250 server ready\r\n"]),
        NOOP,
    ],
}


class Dialogues(HollinCase):

    def test_command_table(self):
        self.start_hollin()
        for name, steps in DIALOGUES.items():
            with self.subTest(name):
                self.dialogue(steps).close()

    def test_quit_is_answered_before_close_and_logged(self):
        self.start_hollin()
        conv = self.dialogue([(HELO, [HELO_REPLY]), ("QUIT\r\n", ["221 goodbye\r\n"])])
        port = conv.sock.getsockname()[1]
        self.assertTrue(conv.closed_by_peer())
        self.wait_for_log("info", "connection from 127.0.0.1 port %d terminated" % port)
        self.wait_for_log("info", "connection attempt from 127.0.0.1 port %d accepted" % port)
        self.wait_for_log("info", "SMTP-host %s [127.0.0.1:%d] identified itself as client.example"
                          % (PEER, port))

    def test_ehlo_is_logged(self):
        self.start_hollin()
        conv = self.dialogue([(EHLO, EHLO_REPLY)])
        port = conv.sock.getsockname()[1]
        self.wait_for_log("info", "ESMTP-host %s [127.0.0.1:%d] identified itself as client.example"
                          % (PEER, port))

    def test_command_split_over_segments_is_one_line(self):
        self.start_hollin()
        conv = self.connect()
        conv.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        for piece in ("NO", "OP", "\r\n"):
            conv.send(piece)
            time.sleep(0.05)
        self.assertEqual(b"250 server ready\r\n", conv.read_line())

    def test_idle_client_is_disconnected_after_timeout(self):
        self.start_hollin({"Timeout": 1})
        conv = self.connect()
        self.assertTrue(conv.closed_by_peer())

    def test_client_that_never_reads_is_disconnected_after_timeout(self):
        self.start_hollin({"Timeout": 1})
        conv = self.connect()
        conv.sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        conv.sock.settimeout(30)
        flood = b"NOOP\r\n" * 100000
        with self.assertRaises(OSError):  # reset once the receiver gives the session up
            for _ in range(200):
                conv.sock.sendall(flood)
        self.wait_for_log("error", "socket error while sending protocol answer")


if __name__ == "__main__":
    unittest.main()
