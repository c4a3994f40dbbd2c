"""Queue files sortwell cannot deliver: moved to the error directory under their own name,
or kept queued when that move fails (missing error directory, name already taken)."""

import fcntl
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from sortwell_case import SortwellCase  # noqa: E402

NO_RECIPIENT = "X-Envelope-From: <alice@remote.net>\r\nSubject: lost\r\n\r\nbody"
FAILED = [("error", "Receiver empty"),
          ("error", "Error while delivering mail 1.eml")]
MOVE_FAILED = ("error", "Error while processing error with mail 1.eml")


class FailedDelivery(SortwellCase):

    def test_file_without_recipient_moves_to_the_error_directory_under_its_name(self):
        self.queue("1.eml", NO_RECIPIENT)
        svc = self.run_sortwell()
        self.wait_queue_empty(svc)
        self.assertEqual(NO_RECIPIENT.encode(), self.read(self.cfg.error, "1.eml"))
        self.assertEqual(["1.eml"], self.cfg.files(self.cfg.error))
        self.assertEqual(FAILED, self.problems(svc))

    def test_missing_error_directory_keeps_the_file_queued_and_retries_each_pass(self):
        os.rmdir(self.cfg.error)
        self.queue("1.eml", NO_RECIPIENT)
        svc = self.run_sortwell()
        self.wait_until(lambda: self.problems(svc).count(MOVE_FAILED) >= 2, "two passes", svc)
        self.assertEqual(["1.eml"], self.cfg.files(self.cfg.queue))
        passes = self.problems(svc)
        passes = passes[:len(passes) - len(passes) % 3]
        self.assertEqual((FAILED + [MOVE_FAILED]) * (len(passes) // 3), passes)

        os.mkdir(self.cfg.error)
        self.wait_queue_empty(svc)
        self.assertEqual(NO_RECIPIENT.encode(), self.read(self.cfg.error, "1.eml"))

    def test_name_taken_in_the_error_directory_keeps_both_files(self):
        self.cfg.write("error/1.eml", b"an older failure")
        self.queue("1.eml", NO_RECIPIENT)
        svc = self.run_sortwell()
        self.wait_until(lambda: MOVE_FAILED in self.problems(svc), "the failed move", svc)
        self.assertEqual(b"an older failure", self.read(self.cfg.error, "1.eml"))
        with open(os.path.join(self.cfg.queue, "1.eml"), "rb") as f:
            self.assertEqual(NO_RECIPIENT.encode(), f.read())

    def test_other_files_of_a_pass_are_delivered_around_a_failed_one(self):
        os.rmdir(self.cfg.error)
        self.queue("1.eml", NO_RECIPIENT)
        self.queue("2.eml", "X-Envelope-To: <bob@example.org>\r\n\r\nbody")
        svc = self.run_sortwell()
        self.wait_until(lambda: self.cfg.files(self.cfg.queue) == ["1.eml"], "2.eml delivered", svc)
        self.assertEqual(1, len(self.cfg.files(self.bob)))


class LinkInQueue(SortwellCase):

    def test_link_is_not_followed_but_moved_to_the_error_directory(self):
        content = b"X-Envelope-To: <bob@example.org>\r\n\r\nnot to be delivered"
        target = self.cfg.write("elsewhere/secret.eml", content)
        os.symlink(target, os.path.join(self.cfg.queue, "1.eml"))
        svc = self.run_sortwell()
        self.wait_queue_empty(svc)
        self.assertEqual([], self.cfg.files(self.bob))
        moved = os.path.join(self.cfg.error, "1.eml")
        self.assertEqual(target, os.readlink(moved))
        with open(target, "rb") as f:
            self.assertEqual(content, f.read())
        self.assertEqual([("error", "Reading Mailfile from Spool failed: "
                                    "All or part of the path is invalid."),
                          ("error", "Error while delivering mail 1.eml")], self.problems(svc))


class HeldFile(SortwellCase):

    def test_file_another_program_holds_is_left_alone_until_released(self):
        self.queue("1.eml", "X-Envelope-To: <bob@example.org>\r\n\r\nbody")
        with open(os.path.join(self.cfg.queue, "1.eml"), "rb") as held:
            fcntl.flock(held, fcntl.LOCK_EX | fcntl.LOCK_NB)
            self.queue("2.eml", "X-Envelope-To: <bob@example.org>\r\n\r\nbody")
            svc = self.run_sortwell()
            self.wait_until(lambda: self.cfg.files(self.cfg.queue) == ["1.eml"], "2.eml", svc)
            self.assertEqual(1, len(self.cfg.files(self.bob)))
        self.wait_queue_empty(svc)
        self.assertEqual(2, len(self.cfg.files(self.bob)))
        self.assertEqual([], [e for e in self.problems(svc) if e[0] == "error"])


if __name__ == "__main__":
    unittest.main()
