"""Where sortwell puts each queue file: account spool directories (with Return-Path or the
envelope lines), the outgoing directory, the error directory; the new-mail hooks it runs;
the names it gives the copies."""

import os
import re
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from sortwell_case import SortwellCase, envelope  # noqa: E402

# Headers in an order of their own, with names the model rewrites ("Message-Id") and a line
# it consumes (Precedence); the body keeps its dot-stuffing and has no final line end.
HEADERS_IN = (
    "Subject: Greetings\r\n"
    "X-Custom: kept\r\n"
    "\tfolded\r\n"
    "To: Bob <bob@example.org>\r\n"
    "Message-Id: abc@remote.net\r\n"
    "Received: from remote.net by mx.example.org\r\n"
    "Date: 1 Dec 2026 10:00:00 +0000\r\n"
    "From: Alice <alice@remote.net>\r\n"
    "Precedence: bulk\r\n"
    "Reply-To: Alice <alice@remote.net>\r\n"
    "\r\n"
    "body line\r\n..dot-stuffed\r\nlast")
HEADERS_OUT = (
    "Received: from remote.net by mx.example.org\r\n"
    "Message-ID: <abc@remote.net>\r\n"
    "From: Alice <alice@remote.net>\r\n"
    "To: Bob <bob@example.org>\r\n"
    "Subject: Greetings\r\n"
    "Date: 1 Dec 2026 10:00:00 +0000\r\n"
    "X-Custom: kept\r\n"
    "\tfolded\r\n"
    "Reply-To: <alice@remote.net>\r\n"
    "\r\n"
    "body line\r\n..dot-stuffed\r\nlast")

HOOK = "#!/bin/sh\npwd >> %s\n"


def simple(recipient, sender="alice@remote.net"):
    return envelope(sender, recipient) + "Subject: test\r\n\r\nbody"


class LocalDelivery(SortwellCase):

    def test_account_copy_carries_return_path_and_the_fixed_header_order(self):
        self.queue("1.eml", envelope("alice@remote.net", "bob@example.org") + HEADERS_IN)
        svc = self.run_sortwell()
        self.wait_queue_empty(svc)
        self.assertEqual(("Return-Path: <alice@remote.net>\r\n" + HEADERS_OUT).encode(),
                         self.read(self.bob))
        self.assertEqual([("warning", "couldn't load account config")], self.problems(svc))

    def test_save_envelope_keeps_both_envelope_lines(self):
        self.cfg.write("spool/bob/config", "SaveEnvelope:\t1\r\n")
        self.queue("1.eml", envelope("alice@remote.net", "bob@example.org") + HEADERS_IN)
        svc = self.run_sortwell()
        self.wait_queue_empty(svc)
        self.assertEqual((envelope("alice@remote.net", "bob@example.org") + HEADERS_OUT).encode(),
                         self.read(self.bob))
        self.assertEqual([], self.problems(svc))

    def test_recipients_resolve_to_accounts_through_aliases(self):
        self.cfg.write("aliases", "# aliases\ninfo: ann\nsales@example.org: bob\n"
                                  "*@wild.example: ann\n")
        cases = [  # recipient, account directory that must receive it
            ("bob", self.bob),                    # no "@": a local address
            ("info", self.ann),                   # bare alias
            ("Info@Example.org", self.ann),       # compared in lower case
            ("sales@example.org", self.bob),      # full-address alias
            ("anyone@wild.example", self.ann),    # wildcard alias
        ]
        for i, (recipient, _) in enumerate(cases):
            self.queue("%d.eml" % i, simple(recipient))
        svc = self.run_sortwell()
        self.wait_queue_empty(svc)
        want = {self.bob: [], self.ann: []}
        for recipient, account in cases:
            want[account].append(recipient)
        for account, recipients in want.items():
            got = []
            for name in self.cfg.files(account):
                text = self.read(account, name).decode()
                got.append(re.search(r"^To: <(.*)>\r$", text, re.M).group(1))
            self.assertEqual(sorted(recipients), sorted(got), account)
        self.assertEqual([], self.cfg.files(self.cfg.error))

    def test_account_directory_with_capital_letters_receives_its_mail(self):
        carl = self.cfg.add_account("Carl", "pw")
        self.queue("1.eml", simple("carl@example.org"))
        svc = self.run_sortwell()
        self.wait_queue_empty(svc)
        self.assertEqual(1, len(self.cfg.files(carl)))
        self.assertEqual([], self.cfg.files(self.cfg.error))

    def test_to_line_routes_a_file_without_envelope_recipient(self):
        self.queue("1.eml", "X-Envelope-From: <alice@remote.net>\r\nTo: Bob <bob@example.org>\r\n"
                            "Subject: x\r\n\r\nbody")
        svc = self.run_sortwell()
        self.wait_queue_empty(svc)
        self.assertTrue(self.read(self.bob).startswith(b"Return-Path: <alice@remote.net>\r\n"))


class OtherPlaces(SortwellCase):

    def test_unknown_local_part_goes_to_the_error_directory_silently(self):
        for i, recipient in enumerate(["nobody@example.org", "nobody", "@remote.net"]):
            self.queue("%d.eml" % i, simple(recipient))
        svc = self.run_sortwell()
        self.wait_queue_empty(svc)
        names = self.cfg.files(self.cfg.error)
        self.assertEqual(3, len(names))
        for name, recipient in zip(names, ["nobody@example.org", "nobody", "@remote.net"]):
            self.assertTrue(self.read(self.cfg.error, name).startswith(
                envelope("alice@remote.net", recipient).encode()), name)
        self.assertEqual([], self.problems(svc))
        self.assertEqual([], self.cfg.files(self.bob) + self.cfg.files(self.ann))

    def test_remote_recipient_goes_to_outgoing_with_both_envelope_lines(self):
        self.queue("1.eml", envelope("alice@example.org", "carol@remote.net") + HEADERS_IN)
        svc = self.run_sortwell()
        self.wait_queue_empty(svc)
        self.assertEqual((envelope("alice@example.org", "carol@remote.net") + HEADERS_OUT).encode(),
                         self.read(self.cfg.outgoing))
        self.assertEqual([], self.problems(svc))


class HooksAndNames(SortwellCase):

    def test_hook_runs_in_each_directory_written_into(self):
        record = self.cfg.path("hooks.log")
        for directory in (self.bob, self.cfg.outgoing, self.cfg.error, self.cfg.queue):
            self.cfg.write(os.path.join(directory, "newmail.cmd"), HOOK % record, mode=0o755)
        self.queue("1.eml", simple("bob@example.org"))
        self.queue("2.eml", simple("carol@remote.net"))
        self.queue("3.eml", simple("nobody@example.org"))
        svc = self.run_sortwell()

        def recorded():
            if not os.path.exists(record):
                return []
            with open(record) as f:
                return f.read().split()
        # The hooks run once the queue file is gone: wait for the third, then check the order.
        self.wait_until(lambda: len(recorded()) >= 3, "three hooks", svc)
        self.assertEqual([self.bob, self.cfg.outgoing, self.cfg.error], recorded())

    def test_copies_are_named_by_time_stamp_and_counter(self):
        for i in range(3):
            self.queue("%d.eml" % i, simple("bob@example.org"))
        svc = self.run_sortwell()
        self.wait_queue_empty(svc)
        names = self.cfg.files(self.bob)
        self.assertEqual(3, len(names))
        for counter, name in enumerate(names):
            self.assertRegex(name, r"^\d{14}%04d\.eml$" % counter)

    def test_files_that_are_not_eml_are_never_touched(self):
        others = {"notes.txt": b"keep me", "1.eml.part": b"half", ".incoming": b"temp"}
        for name, content in others.items():
            self.cfg.write(os.path.join("queue", name), content)
        self.queue("1.eml", simple("bob@example.org"))
        svc = self.run_sortwell()
        self.wait_queue_empty(svc)
        for name, content in others.items():
            with open(os.path.join(self.cfg.queue, name), "rb") as f:
                self.assertEqual(content, f.read())
        self.assertEqual(1, len(self.cfg.files(self.bob)))
        self.assertEqual([], self.cfg.files(self.cfg.error))


if __name__ == "__main__":
    unittest.main()
