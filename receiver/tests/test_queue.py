"""Queue files: their bytes (envelope, Received line, header order, dot-stuffed body), one file
per recipient with counters in order, masking, the content conversions, the size limit, BDAT
stored like DATA, the new-mail hook, and failures that leave nothing in the queue."""

import os
import re
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from hollin_case import (EHLO_REPLY, LOCAL, NO_STORAGE, PEER, QUEUED, START_DATA,  # noqa: E402
                         TOO_BIG, VERSION, HollinCase, received_dates)

MESSAGE = ("Subject: hello\r\n"
           "X-Mailer: test mailer\r\n"
           "To: Bob <bob@example.org>\r\n"
           "Received: from elsewhere by relay; Mon, 7 Dec 2026 10:00:00 +0000\r\n"
           "From: Sender <sender@remote.example>\r\n"
           "Date: Mon, 7 Dec 2026 10:00:00 +0000\r\n"
           "Message-ID: <abc.123@remote.example>\r\n"
           "\r\n"
           "line one\r\n"
           "..dotted line\r\n"
           "\r\n"
           "last line\r\n"
           ".\r\n")

STORED = ("X-Envelope-From: <sender@remote.example>\r\n"
          "X-Envelope-To: <%(to)s>\r\n"
          "Received: from client.example (" + PEER + " [127.0.0.1])\r\n"
          "\tby " + LOCAL + " with Quorvane SMTP Server Version " + VERSION + "\r\n"
          "\tfor <%(to)s>; %(date)s\r\n"
          "Received: from elsewhere by relay; Mon, 7 Dec 2026 10:00:00 +0000\r\n"
          "Message-ID: <abc.123@remote.example>\r\n"
          "From: Sender <sender@remote.example>\r\n"
          "To: Bob <bob@example.org>\r\n"
          "Subject: hello\r\n"
          "Date: Mon, 7 Dec 2026 10:00:00 +0000\r\n"
          "X-Mailer: test mailer\r\n"
          "\r\n"
          "line one\r\n"
          "..dotted line\r\n"
          "\r\n"
          "last line")

def resident_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        return int(re.search(r"VmRSS:\s+(\d+)", f.read()).group(1))


RECEIVED_DATE = re.compile(rb"\tfor <[^>]*>; ([^\r]*)\r\n")


class QueueFiles(HollinCase):

    def stored(self, name, start):
        """The queue file with its Received date checked against the time of sending and
        replaced by the marker %(date)s."""
        content = self.read_queue_file(name).decode("latin-1")
        date = RECEIVED_DATE.search(content.encode("latin-1")).group(1).decode()
        self.assertIn(date, received_dates(start, time.time()))
        return content.replace(date, "%(date)s", 1)

    def expect_stored(self, name, start, to, template=STORED):
        self.assertEqual(template % {"to": to, "date": "%(date)s"}, self.stored(name, start))

    def test_file_is_envelope_received_line_headers_in_order_and_stuffed_body(self):
        self.start_hollin()
        start = time.time()
        self.send_message(["bob@example.org"], MESSAGE)
        [name] = self.queue_files()
        self.assertRegex(name, r"^\d{14}0000\.eml$")
        self.expect_stored(name, start, "bob@example.org")
        self.wait_for_log("info", "mail <abc.123@remote.example> from <sender@remote.example> "
                                  "to <bob@example.org> accepted")

    def test_one_file_per_recipient_with_counters_in_order_across_sessions(self):
        self.start_hollin()
        start = time.time()
        recipients = ["bob@example.org", "postmaster", "x@foreign.example"]
        self.send_message(recipients, MESSAGE).close()
        self.send_message(["bob"], MESSAGE).close()
        names = self.queue_files()
        self.assertEqual(["0000", "0001", "0002", "0003"], sorted(n[14:18] for n in names))
        by_counter = sorted(names, key=lambda n: n[14:18])
        for name, to in zip(by_counter, recipients + ["bob"]):
            self.expect_stored(name, start, to)

    def test_helo_name_is_the_last_one_given(self):
        self.start_hollin()
        conv = self.dialogue([("HELO first.example\r\n", [None]),
                              ("HELO second.example\r\n", [None])])
        self.send_data(conv, "MAIL FROM:<s@remote.example>\r\nRCPT TO:<bob>\r\n", 2,
                       "Subject: x\r\n\r\nbody\r\n.\r\n")
        [name] = self.queue_files()
        self.assertIn(b"Received: from second.example (", self.read_queue_file(name))

    def send_data(self, conv, envelope, envelope_replies, data, reply=QUEUED):
        conv.send(envelope)
        for _ in range(envelope_replies):
            self.assertTrue(conv.read_line().startswith(b"25"))
        conv.send("DATA\r\n")
        self.assertEqual(START_DATA.encode(), conv.read_line())
        conv.send(data)
        self.assertEqual(reply.encode(), conv.read_line())

    def test_message_without_id_and_date_gets_stamped_ones(self):
        svc = self.start_hollin()
        start = time.time()
        self.send_message(["bob@example.org"], "Subject: bare\r\n\r\nx\r\n.\r\n",
                          sender="")
        content = self.read_queue_file(self.queue_files()[0]).decode("latin-1")
        m = re.search(r"\r\nMessage-ID: <(\d{14})(\d{4,})@([^>]*)>\r\n", content)
        self.assertIsNotNone(m, content)
        self.assertEqual((int(m.group(2)), m.group(3)), (svc.proc.pid, LOCAL))
        self.assertTrue(content.startswith("X-Envelope-From: <>\r\n"), content)
        self.assertIn("\r\nFrom: <>\r\n", content)
        dates = {d.split(", ", 1)[1] for d in received_dates(start, time.time())}
        date = re.search(r"\r\nDate: ([^\r]*)\r\n", content).group(1)
        self.assertIn(date, dates)

    def test_empty_message_is_stored_with_an_empty_body(self):
        self.start_hollin()
        conv = self.dialogue([("EHLO c\r\n", [None] * len(EHLO_REPLY))])
        self.send_data(conv, "MAIL FROM:<s@remote.example>\r\nRCPT TO:<bob>\r\n", 2, ".\r\n")
        # The stored message used up the recipients.
        self.dialogue([("DATA\r\n", ["554 no recipients specified\r\n"])], conv)
        [name] = self.queue_files()
        content = self.read_queue_file(name)
        self.assertTrue(content.startswith(b"X-Envelope-From: <s@remote.example>\r\n"
                                           b"X-Envelope-To: <bob>\r\n"), content)
        self.assertIn(b"\r\nFrom: <s@remote.example>\r\nTo: <bob>\r\nDate: ", content)
        self.assertTrue(content.endswith(b"\r\n\r\n"), content)

    def test_data_end_in_the_same_send_as_the_next_command(self):
        self.start_hollin()
        conv = self.dialogue([("EHLO c\r\n", [None] * len(EHLO_REPLY))])
        conv.send("MAIL FROM:<s@remote.example>\r\nRCPT TO:<bob>\r\nDATA\r\n")
        for want in (b"250 sender", b"250 recipient", START_DATA.encode()):
            self.assertTrue(conv.read_line().startswith(want))
        conv.send("Subject: x\r\n\r\nbody\r\n.\r\nNOOP\r\nQUIT\r\n")
        self.assertEqual([QUEUED.encode(), b"250 server ready\r\n", b"221 goodbye\r\n"],
                         [conv.read_line() for _ in range(3)])
        [name] = self.queue_files()
        self.assertTrue(self.read_queue_file(name).endswith(b"\r\n\r\nbody"))

    def test_mask_domain(self):
        self.start_hollin({"MaskDomain": "mask.example"})
        self.send_message(["bob"], "From: Sender <sender@remote.example>\r\n"
                                   "Return-Receipt-To: <rr@remote.example>\r\n"
                                   "Disposition-Notification-To: Me <dn@remote.example>\r\n"
                                   "\r\nbody\r\n.\r\n").close()
        self.send_message(["bob"], "Subject: no from\r\n\r\nbody\r\n.\r\n", sender="local")
        first, second = (self.read_queue_file(n).decode() for n in self.queue_files())
        self.assertTrue(first.startswith("X-Envelope-From: <sender@mask.example>\r\n"))
        for line in ("From: <sender@mask.example>", "Return-Receipt-To: <rr@mask.example>",
                     "Disposition-Notification-To: <sender@mask.example>"):
            self.assertIn("\r\n%s\r\n" % line, first)
        self.assertNotIn("remote.example", first.split("\r\n\r\n")[0].split("Received:")[0])
        self.assertTrue(second.startswith("X-Envelope-From: <local@mask.example>\r\n"))
        self.assertIn("\r\nFrom: <local@mask.example>\r\n", second)

    def test_windows_1252_label_and_quoted_printable(self):
        folded = "Content-Type: text/plain;\r\n\tcharset=\"Windows-1252\"\r\n"
        one_line = "Content-Type: text/plain; charset=\"windows-1252\"\r\n"
        qp = "Content-Transfer-Encoding: Quoted-Printable\r\n"
        cases = [  # settings, headers, expected header lines, body sent, body stored
            ({}, folded, ["Content-Type: text/plain;\r\n\tcharset=\"iso-8859-1\"",
                          "X-MIME-Autoconverted: from windows-1252 to iso-8859-1 by " + LOCAL],
             "caf\xe9", "caf\xe9"),
            ({}, one_line, [one_line[:-2]], "x", "x"),
            ({}, qp, ["Content-Transfer-Encoding: 8bit",
                      "X-MIME-Autoconverted: from quoted-printable to 8bit by " + LOCAL],
             "caf=C3=A9 lo=\r\nng", "caf\xc3\xa9 long"),
            ({"ConvertFromQP": 0}, qp, [qp[:-2]], "caf=C3=A9", "caf=C3=A9"),
        ]
        for settings, headers, lines, body, stored in cases:
            with self.subTest(settings=settings, headers=headers):
                svc = self.start_hollin(settings)
                for name in self.queue_files():
                    os.remove(os.path.join(self.cfg.queue, name))
                self.send_message(["bob"], headers + "\r\n" + body + "\r\n.\r\n").close()
                [name] = self.queue_files()
                content = self.read_queue_file(name).decode("latin-1")
                head, stored_body = content.split("\r\n\r\n", 1)
                for line in lines:
                    self.assertEqual(1, (head + "\r\n").count("\r\n" + line + "\r\n"), head)
                self.assertEqual(len(lines) - 1, head.count("X-MIME-Autoconverted"), head)
                self.assertEqual(stored, stored_body)
                svc.stop()

    def test_size_limit_counts_the_end_marker(self):
        self.start_hollin({"MaxSize": 1})
        conv = self.dialogue([("EHLO c\r\n", [None] * len(EHLO_REPLY))])
        envelope = "MAIL FROM:<s@remote.example>\r\nRCPT TO:<bob>\r\n"
        for total, reply in ((1024, TOO_BIG), (1023, QUEUED), (3 * 1024 * 1024, TOO_BIG)):
            with self.subTest(total=total):
                self.send_data(conv, envelope, 2,
                               "Subject: s\r\n\r\n" + "x" * (total - 19) + "\r\n.\r\n", reply)
                self.dialogue([("RSET\r\n", ["250 server reset\r\n"])], conv)
        self.wait_for_log("error", "writing mail failed: exceeded storage allocation")
        [name] = self.queue_files()
        self.assertTrue(self.read_queue_file(name).endswith(b"\r\n\r\n" + b"x" * 1004))

    def test_oversized_message_is_not_held_in_memory(self):
        svc = self.start_hollin({"MaxSize": 1})
        conv = self.dialogue([("EHLO c\r\n", [None] * len(EHLO_REPLY))])
        before = resident_kib(svc.proc.pid)
        line = b"y" * 1022 + b"\r\n"
        conv.send("MAIL FROM:<s@remote.example>\r\nRCPT TO:<bob>\r\nDATA\r\n")
        self.assertEqual(START_DATA.encode(), [conv.read_line() for _ in range(3)][2])
        for _ in range(64):  # 64 MiB
            conv.send(line * 1024)
        conv.send(".\r\nNOOP\r\n")
        self.assertEqual([TOO_BIG.encode(), b"250 server ready\r\n"],
                         [conv.read_line() for _ in range(2)])
        self.assertLess(resident_kib(svc.proc.pid) - before, 16 * 1024)

    def test_refused_message_is_not_prefixed_to_the_next_one(self):
        self.start_hollin({"MaxSize": 1})
        conv = self.dialogue([("EHLO c\r\n", [None] * len(EHLO_REPLY))])
        self.send_data(conv, "MAIL FROM:<s@remote.example>\r\nRCPT TO:<bob>\r\n", 2,
                       "Subject: big\r\n\r\n" + "y" * 2000 + "\r\n.\r\n", TOO_BIG)
        # The recipients stay after a refusal; a new DATA starts with empty data.
        conv.send("DATA\r\n")
        self.assertEqual(START_DATA.encode(), conv.read_line())
        conv.send("Subject: small\r\n\r\nsmall\r\n.\r\n")
        self.assertEqual(QUEUED.encode(), conv.read_line())
        [name] = self.queue_files()
        content = self.read_queue_file(name)
        self.assertNotIn(b"yyy", content)
        self.assertTrue(content.endswith(b"\r\n\r\nsmall"), content)

    def bdat_session(self, settings=None):
        self.start_hollin(settings)
        return self.dialogue([("EHLO client.example\r\n", EHLO_REPLY),
                              ("MAIL FROM:<sender@remote.example>\r\n", [None]),
                              ("RCPT TO:<bob@example.org>\r\n", [None])])

    def test_bdat_is_stored_like_data(self):
        conv = self.bdat_session()
        start = time.time()
        raw = MESSAGE[:-3].replace("..dotted", ".dotted").encode()  # the unstuffed message
        first, last = raw[:100], raw[100:]
        conv.send(b"BDAT %d\r\n" % len(first) + first)
        self.assertEqual(b"250 %d bytes accepted\r\n" % len(first), conv.read_line())
        conv.send(b"BDAT %d LAST\r\n" % len(last) + last)
        self.assertEqual(b"250 %d bytes accepted and mail queued for delievery\r\n" % len(last),
                         conv.read_line())
        [name] = self.queue_files()
        self.expect_stored(name, start, "bob@example.org")

    def test_bdat_sizes_and_a_lone_dot_line(self):
        conv = self.bdat_session()
        conv.send("BDAT 10\r\nSubject: x")
        self.assertEqual(b"250 10 bytes accepted\r\n", conv.read_line())
        conv.send("BDAT 10 last\r\n\r\n\r\na\r\n.\r\n")
        self.assertEqual(b"250 10 bytes accepted and mail queued for delievery\r\n",
                         conv.read_line())
        conv.send("MAIL FROM:<s@remote.example>\r\nRCPT TO:<bob>\r\nBDAT 0 LAST\r\n")
        self.assertEqual([b"250 sender <s@remote.example> ok\r\n", b"250 recipient <bob> ok\r\n",
                          b"250 0 bytes accepted and mail queued for delievery\r\n"],
                         [conv.read_line() for _ in range(3)])
        first, second = (self.read_queue_file(n) for n in self.queue_files())
        self.assertIn(b"\r\nSubject: x\r\n", first)
        self.assertTrue(first.endswith(b"\r\n\r\na\r\n.."), first)
        self.assertTrue(second.endswith(b"\r\n\r\n"), second)

    def test_failed_chunk_gives_up_the_message_but_not_the_sender(self):
        conv = self.bdat_session()
        conv.send(b"BDAT 5\r\nfirst")
        self.assertEqual(b"250 5 bytes accepted\r\n", conv.read_line())
        self.dialogue([("BDAT -1\r\n", ["451 requested action aborted: local error in "
                                         "processing\r\n"]),
                       ("BDAT 1 LAST\r\nx", ["554 no recipients specified\r\n"]),
                       ("RCPT TO:<bob>\r\n", ["250 recipient <bob> ok\r\n"]),
                       ("BDAT 15 LAST\r\nSubject: s\r\n\r\nz",
                        ["250 15 bytes accepted and mail queued for delievery\r\n"])], conv)
        [name] = self.queue_files()
        content = self.read_queue_file(name)
        self.assertTrue(content.startswith(b"X-Envelope-From: <sender@remote.example>\r\n"
                                           b"X-Envelope-To: <bob>\r\n"), content)
        self.assertTrue(content.endswith(b"\r\n\r\nz"), content)

    def test_bdat_size_limit_over_all_chunks(self):
        conv = self.bdat_session({"MaxSize": 1})
        conv.send(b"BDAT 1000\r\n" + b"z" * 1000)
        self.assertEqual(b"250 1000 bytes accepted\r\n", conv.read_line())
        conv.send(b"BDAT 24 LAST\r\n" + b"z" * 24)
        self.assertEqual(TOO_BIG.encode(), conv.read_line())
        # A new chunk after the refusal begins a new message for the same recipients.
        conv.send(b"BDAT 1023 LAST\r\nSubject: s\r\n\r\n" + b"w" * 1009)
        self.assertEqual(b"250 1023 bytes accepted and mail queued for delievery\r\n",
                         conv.read_line())
        [name] = self.queue_files()
        self.assertTrue(self.read_queue_file(name).endswith(b"\r\n\r\n" + b"w" * 1009))

    def test_new_mail_hook_runs_in_the_queue_directory_once_per_file(self):
        self.cfg.write("queue/newmail.cmd", "#!/bin/sh\necho \"$PWD\" >> hook.log\n", 0o755)
        self.start_hollin()
        self.send_message(["bob", "postmaster"], "Subject: x\r\n\r\nx\r\n.\r\n")
        with open(os.path.join(self.cfg.queue, "hook.log")) as f:
            self.assertEqual([os.path.realpath(self.cfg.queue)] * 2,
                             [os.path.realpath(p) for p in f.read().split()])


class FailedQueueing(HollinCase):

    def assert_nothing_queued(self):
        self.assertEqual([], [n for n in os.listdir(self.cfg.queue)])

    def refused_with_452(self, recipients, data):
        conv = self.dialogue([("EHLO c\r\n", [None] * len(EHLO_REPLY)),
                              ("MAIL FROM:<sender@remote.example>\r\n", [None])]
                             + [("RCPT TO:<%s>\r\n" % r, [None]) for r in recipients]
                             + [("DATA\r\n", [START_DATA]), (data, [NO_STORAGE]),
                                ("NOOP\r\n", ["250 server ready\r\n"])])
        self.wait_for_log("error", "writing mail failed: insufficient system storage")
        return conv

    def test_missing_queue_directory(self):
        self.start_hollin({"QueueDir": os.path.join(self.cfg.root, "missing")})
        self.refused_with_452(["bob@example.org"],
                              "Message-ID: <m1@remote.example>\r\n\r\nx\r\n.\r\n")
        self.wait_for_log("error", "couldn't write <m1@remote.example> from "
                                   "<sender@remote.example> to <bob@example.org>")

    def test_full_disk_leaves_no_file_for_any_recipient(self):
        # Every file stops at 4096 bytes: the short recipient's copy fits, the long one's not.
        long_recipient = "r" * 1500 + "@foreign.example"
        self.start_hollin(file_size_limit=4096)
        self.refused_with_452(["bob@example.org", long_recipient],
                              "Subject: s\r\n\r\n" + "b" * 3000 + "\r\n.\r\n")
        self.assert_nothing_queued()
        self.wait_for_log("error", "couldn't write <%s> from <sender@remote.example> to <%s>"
                          % (self.stamped_id(), long_recipient))

    def stamped_id(self):
        m = re.search(r"couldn't write <([^>]*)>", self.svc.output())
        return m.group(1)

    def test_message_larger_than_the_disk(self):
        self.start_hollin(file_size_limit=4096)
        self.refused_with_452(["bob"], "Subject: s\r\n\r\n" + "b" * 8000 + "\r\n.\r\n")
        self.assert_nothing_queued()


if __name__ == "__main__":
    unittest.main()
