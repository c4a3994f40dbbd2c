"""Robustness: sortwell killed with SIGKILL at random moments while it works off a full queue,
then restarted until the queue is empty. Every message must end up in some place (a spool,
outgoing or error directory) at least once, never lost; duplicates are counted; and no
message file anywhere may be partial. QV_FAULT_FILES sets the number of queue files (the
measured run uses 2000), QV_FAULT_SEED the random seed."""

import os
import random
import re
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from sortwell_case import SortwellCase, envelope  # noqa: E402

FILES = int(os.environ.get("QV_FAULT_FILES", "300"))
SEED = int(os.environ.get("QV_FAULT_SEED", "5"))
SEQ = re.compile(rb"^Subject: seq-(\d+)\r$", re.M)


def place(cfg, i):
    """The directory message i belongs in."""
    kind = i % 10
    if kind == 8:
        return cfg.error
    if kind == 9:
        return cfg.outgoing
    return cfg.path("spool", "user%d" % kind)


def recipient(i):
    """Spread over accounts, alias-less unknown locals (error) and a remote domain (outgoing)."""
    kind = i % 10
    if kind == 8:
        return "nobody%d@example.org" % i
    if kind == 9:
        return "user%d@remote.net" % i
    return "user%d@example.org" % kind


def message(i):
    body = ("line %d of message %d\r\n" % (n, i) for n in range(40))
    return envelope("sender@remote.net", recipient(i)) + "Subject: seq-%d\r\n\r\n" % i + \
        "".join(body) + "END-%d" % i


class KilledAtRandom(SortwellCase):

    def test_no_message_is_lost_or_partial(self):
        rng = random.Random(SEED)
        for kind in range(8):
            self.cfg.add_account("user%d" % kind, "pw")
        for i in range(FILES):
            self.queue("%06d.eml" % i, message(i))

        kills = 0
        while self.cfg.files(self.cfg.queue) and kills < 200:
            svc = self.start("sortwell")
            time.sleep(rng.uniform(0.02, 0.6))
            svc.proc.kill()
            svc.stop()
            kills += 1
        svc = self.start("sortwell")
        self.wait_queue_empty(svc)
        svc.stop()

        seen = {}
        places = [self.cfg.outgoing, self.cfg.error] + \
            [self.cfg.path("spool", "user%d" % k) for k in range(8)]
        for directory in places:
            for name in self.cfg.files(directory):
                data = self.read(directory, name)
                m = SEQ.search(data)
                self.assertIsNotNone(m, "%s/%s has no sequence number" % (directory, name))
                i = int(m.group(1))
                self.assertTrue(data.endswith(("\r\nEND-%d" % i).encode()),
                                "%s/%s is partial" % (directory, name))
                self.assertEqual(place(self.cfg, i), directory, name)
                seen[i] = seen.get(i, 0) + 1
        lost = [i for i in range(FILES) if i not in seen]
        duplicated = sum(n - 1 for n in seen.values())
        print("\n%d files, %d kills, %d lost, %d duplicated" % (FILES, kills, len(lost), duplicated),
              file=sys.stderr)
        self.assertEqual([], lost)

if __name__ == "__main__":
    unittest.main()
