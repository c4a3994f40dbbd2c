"""Pellar's states and replies as exact-byte dialogues: every step sends one text and expects
the reply lines byte for byte. One service serves all dialogues of a class."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import qvtest  # noqa: E402
from pellar_fixture import PellarCase  # noqa: E402

NOT_IMPL = "-ERR command not implemented\r\n"
INCORRECT = "-ERR password incorrect\r\n"
REQUIRED = "+OK password required\r\n"
READY = "+OK server ready\r\n"
RESET = "+OK server reset\r\n"
BYE = "+OK goodbye\r\n"

MSG1 = b"From: a@b\r\nSubject: one\r\n\r\nl1\r\nl2\r\nl3\r\nl4\r\nl5"
MSG2 = b"Subject: two\r\n\r\nbody ends with a line end\r\n"
MSG3 = b"no header end at all"
ALICE = {"20261201080000000.eml": MSG1,
         "20261202080000001.part.eml": MSG2,
         "20261203080000002.eml": MSG3}
TOTAL = sum(len(m) for m in ALICE.values())
LOGIN = ("USER alice\r\nPASS secret\r\n", [REQUIRED, "+OK 3 %d\r\n" % TOTAL])

DIALOGUES = {
    "authorization state": [
        ("NOOP\r\n", [READY]),
        ("STAT\r\n", [NOT_IMPL]),
        ("PASS secret\r\n", [NOT_IMPL]),
        ("LIST\r\n", [NOT_IMPL]),
        ("RSET\r\n", [RESET]),
        ("QUIT\r\n", [BYE]),
    ],
    "user-given state": [
        ("user alice\r\n", [REQUIRED]),
        ("USER bob\r\n", [NOT_IMPL]),
        ("NOOP\r\n", [READY]),
        ("STAT\r\n", [NOT_IMPL]),
        ("PASS secret\r\n", ["+OK 3 %d\r\n" % TOTAL]),
    ],
    "RSET in user-given state forgets the user": [
        ("USER alice\r\n", [REQUIRED]),
        ("RSET\r\n", [RESET]),
        ("PASS secret\r\n", [NOT_IMPL]),
        ("USER alice\r\n", [REQUIRED]),
        ("QUIT\r\n", [BYE]),
    ],
    "wrong password, then the right one on the same connection": [
        ("USER alice\r\n", [REQUIRED]),
        ("PASS Secret\r\n", [INCORRECT]),
        ("PASS secret\r\n", [NOT_IMPL]),
        LOGIN,
    ],
    "USER without a name": [
        ("USER\r\n", [REQUIRED]),
        ("PASS secret\r\n", [INCORRECT]),
    ],
    "unknown account and account without password file": [
        ("USER nobody\r\nPASS x\r\n", [REQUIRED, INCORRECT]),
        ("USER nopassword\r\nPASS x\r\n", [REQUIRED, INCORRECT]),
    ],
    "user names that would leave the spool directory": [
        ("USER ../spool/alice\r\nPASS secret\r\n", [REQUIRED, INCORRECT]),
        ("USER alice/\r\nPASS secret\r\n", [REQUIRED, INCORRECT]),
        ("USER .\\alice\r\nPASS secret\r\n", [REQUIRED, INCORRECT]),
        ("USER .alice\r\nPASS secret\r\n", [REQUIRED, INCORRECT]),
    ],
    "password with a blank: only its first word counts": [
        ("USER carol\r\nPASS two words\r\n", [REQUIRED, INCORRECT]),
        ("USER dave\r\nPASS one more word\r\n", [REQUIRED, "+OK 0 0\r\n"]),
    ],
    "scrambled password, name as stored and capitalised": [
        ("USER bob\r\nPASS Geheim 99\r\n", [REQUIRED, INCORRECT]),
        ("USER bob\r\nPASS Geheim99\r\n", [REQUIRED, "+OK 0 0\r\n"]),
        ("RSET\r\n", [RESET]),
        ("USER Bob\r\nPASS Geheim99\r\n", [REQUIRED, "+OK 0 0\r\n"]),
    ],
    "transaction state answers unknown commands with their name": [
        LOGIN,
        ("XYZZY 1 2\r\n", ["-ERR command XYZZY not implemented\r\n"]),
        ("frob\r\n", ["-ERR command frob not implemented\r\n"]),
        ("USER alice\r\n", ["-ERR command USER not implemented\r\n"]),
        ("PASS secret\r\n", ["-ERR command PASS not implemented\r\n"]),
        ("NOOP\r\n", [READY]),
    ],
    "STAT, LIST and UIDL, whole and single": [
        LOGIN,
        ("STAT\r\n", ["+OK 3 %d\r\n" % TOTAL]),
        ("LIST\r\n", ["+OK 3 messages %d (octets)\r\n" % TOTAL, "1 %d\r\n" % len(MSG1),
                      "2 %d\r\n" % len(MSG2), "3 %d\r\n" % len(MSG3), ".\r\n"]),
        ("LIST 2\r\n", ["+OK 2 %d\r\n" % len(MSG2)]),
        ("list 0\r\n", ["+OK 3 messages %d (octets)\r\n" % TOTAL, "1 %d\r\n" % len(MSG1),
                        "2 %d\r\n" % len(MSG2), "3 %d\r\n" % len(MSG3), ".\r\n"]),
        ("LIST 4\r\n", ["-ERR mail 4 not available\r\n"]),
        ("LIST -1\r\n", ["-ERR mail -1 not available\r\n"]),
        ("XAUTHLIST 3\r\n", ["+OK 3 %d\r\n" % len(MSG3)]),
        ("UIDL\r\n", ["+OK\r\n", "1 20261201080000000\r\n", "2 20261202080000001\r\n",
                      "3 20261203080000002\r\n", ".\r\n"]),
        ("UIDL 2\r\n", ["+OK 2 20261202080000001\r\n"]),
        ("UIDL 7\r\n", ["-ERR mail 7 not available\r\n"]),
    ],
    "RETR, TOP and DELE without usable numbers": [
        LOGIN,
        ("RETR\r\n", ["-ERR you must specify the mail to be retrieved\r\n"]),
        ("RETR x\r\n", ["-ERR you must specify the mail to be retrieved\r\n"]),
        ("RETR 9\r\n", ["-ERR mail 9 not available\r\n"]),
        ("DELE\r\n", ["-ERR you must specifiy the mail to be deleted\r\n"]),
        ("DELE 0\r\n", ["-ERR you must specifiy the mail to be deleted\r\n"]),
        ("DELE 4\r\n", ["-ERR mail 4 not available\r\n"]),
        ("TOP\r\n", ["-ERR you must specify the mail and the number of lines\r\n"]),
        ("TOP 1\r\n", ["-ERR you must specify the mail and the number of lines\r\n"]),
        ("TOP 0 5\r\n", ["-ERR you must specify the mail and the number of lines\r\n"]),
        ("TOP 9 5\r\n", ["-ERR mail 9 not available\r\n"]),
        ("NOOP\r\n", [READY]),
    ],
    "DELE marks but keeps numbers and counts; RSET clears and logs out": [
        LOGIN,
        ("DELE 1\r\n", ["+OK mail 1 marked for deletion\r\n"]),
        ("DELE 1\r\n", ["+OK mail 1 marked for deletion\r\n"]),
        ("STAT\r\n", ["+OK 3 %d\r\n" % TOTAL]),
        ("LIST 1\r\n", ["+OK 1 %d\r\n" % len(MSG1)]),
        ("UIDL 1\r\n", ["+OK 1 20261201080000000\r\n"]),
        ("RSET\r\n", [RESET]),
        ("STAT\r\n", [NOT_IMPL]),
        LOGIN,
        ("QUIT\r\n", [BYE]),
    ],
    "empty maildrop": [
        ("USER dave\r\nPASS one\r\n", [REQUIRED, "+OK 0 0\r\n"]),
        ("LIST\r\n", ["+OK 0 messages 0 (octets)\r\n", ".\r\n"]),
        ("UIDL\r\n", ["+OK\r\n", ".\r\n"]),
        ("RETR 1\r\n", ["-ERR mail 1 not available\r\n"]),
        ("QUIT\r\n", [BYE]),
    ],
    "commands that arrive together are answered one by one": [
        ("NOOP\r\nUSER alice\r\nPASS secret\r\nSTAT\r\n",
         [READY, REQUIRED, "+OK 3 %d\r\n" % TOTAL, "+OK 3 %d\r\n" % TOTAL]),
        ("NO", []), ("OP\r", []), ("\n", [READY]),
    ],
    "an over-long line is refused and the session goes on": [
        ("NOOP " + "x" * 6000 + "\r\n", ["-ERR line too long\r\n"]),
        ("NOOP\r\n", [READY]),
    ],
}


class StateTable(PellarCase):
    """Every dialogue on a connection of its own; the account files never change."""

    def setUp(self):
        super().setUp()
        self.cfg.add_account("alice", "secret")
        self.cfg.add_account("bob", "Geheim99", qcrypt=True)
        self.cfg.add_account("carol", "two words")
        self.cfg.add_account("dave", "one")
        os.makedirs(os.path.join(self.cfg.spool, "nopassword"))
        self.add_messages("alice", ALICE)
        self.start_pellar()

    def test_dialogues(self):
        for name, steps in DIALOGUES.items():
            with self.subTest(name):
                conv = self.connect()
                qvtest.run_dialogue(self, conv, steps)
                conv.close()
        self.assertEqual(sorted(ALICE), self.cfg.files(os.path.join(self.cfg.spool, "alice")))

    def test_quit_closes_the_connection(self):
        conv = self.connect()
        qvtest.run_dialogue(self, conv, [("QUIT\r\n", [BYE])])
        self.assertTrue(conv.closed_by_peer())
        conv = self.connect()
        qvtest.run_dialogue(self, conv, [LOGIN, ("QUIT\r\n", [BYE])])
        self.assertTrue(conv.closed_by_peer())


if __name__ == "__main__":
    unittest.main()
