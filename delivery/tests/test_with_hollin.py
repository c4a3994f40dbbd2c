"""Sortwell next to the real receiver: messages sent by SMTP to hollin while sortwell runs
land once each in the account's spool directory and in the outgoing directory, with nothing
half-written picked up from the queue on the way."""

import os
import re
import smtplib
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import qvtest  # noqa: E402
from sortwell_case import SortwellCase  # noqa: E402

HOLLIN_LAUNCHED = "Quorvane SMTP Server launched and fully operational"
MESSAGES = 40


class WithHollin(SortwellCase):

    def test_mail_received_while_sortwell_runs_is_delivered_once(self):
        port = qvtest.free_port()
        self.cfg.write_config("hollin.cfg", {
            "Port": port, "Interface": "127.0.0.1",
            "QueueDir": self.cfg.queue, "SpoolDir": self.cfg.spool})
        self.cfg.write("blocklist", "")
        hollin = self.start("hollin")
        self.assertTrue(hollin.wait_for_port(port), hollin.output())
        sortwell = self.run_sortwell()

        with smtplib.SMTP("127.0.0.1", port, timeout=30) as client:
            for i in range(MESSAGES):
                client.sendmail("alice@remote.net", ["bob@example.org", "carol@remote.net"],
                                "Subject: seq-%d\r\n\r\nmessage %d\r\n" % (i, i))
        self.wait_queue_empty(sortwell)

        for directory in (self.bob, self.cfg.outgoing):
            subjects = sorted(re.search(rb"^Subject: (seq-\d+)\r$", self.read(directory, name),
                                        re.M).group(1).decode()
                              for name in self.cfg.files(directory))
            self.assertEqual(sorted("seq-%d" % i for i in range(MESSAGES)), subjects, directory)
        self.assertEqual([], self.cfg.files(self.cfg.error))
        self.assertEqual([], [e for e in self.problems(sortwell) if e[0] == "error"])


if __name__ == "__main__":
    unittest.main()
