"""The service around the loop: start-up failures and their log lines, the end of the service
when the queue directory goes, the stop request, and list reloads while the queue is idle."""

import fcntl
import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from sortwell_case import LAUNCHED, SortwellCase  # noqa: E402

LAUNCHING = ("info", "Quorvane Mail Delivery Agent launching...")


class StartUp(SortwellCase):

    def ended(self, svc):
        """Waits for the service to end by itself; its exit status and log entries."""
        svc.proc.wait(20)
        svc.stop()
        return svc.proc.returncode, self.log_entries(svc)

    def test_start_up_failures_end_the_service(self):
        cases = [  # what is taken away, the entries logged after "launching..."
            ("sortwell.cfg", [("error", "could not load configuration")]),
            ("spool", [("error", "couldn't read users")]),
            ("domains", [("info", "couldn't read domains")]),
            ("aliases", [("info", "couldn't read aliases")]),
        ]
        for missing, entries in cases:
            with self.subTest(missing=missing):
                self.make_config(fresh=True)
                target = self.cfg.path(missing)
                if os.path.isdir(target):
                    os.rename(target, target + ".away")
                else:
                    os.remove(target)
                status, log = self.ended(self.start("sortwell"))
                self.assertEqual(0, status)
                self.assertEqual([LAUNCHING] + entries, log)
                self.assertFalse(os.path.exists(self.cfg.path("Sortwell.pid")))

    def test_missing_queue_directory_ends_the_service_after_launch(self):
        os.rmdir(self.cfg.queue)
        status, log = self.ended(self.start("sortwell"))
        self.assertEqual(0, status)
        self.assertEqual([LAUNCHING, ("info", LAUNCHED), ("error", "Couldn't find QueueDir")], log)
        self.assertFalse(os.path.exists(self.cfg.path("Sortwell.pid")))

    def test_stop_request_logs_both_shut_down_lines_and_removes_the_pid_file(self):
        svc = self.run_sortwell()
        with open(self.cfg.path("Sortwell.pid")) as f:
            self.assertEqual(str(svc.proc.pid), f.read())
        self.assertEqual(0, svc.stop())
        self.assertEqual([("info", "Quorvane Mail Delivery Agent shutting down..."),
                          ("info", "Quorvane Mail Delivery Agent shut down")],
                         self.log_entries(svc)[-2:])
        self.assertFalse(os.path.exists(self.cfg.path("Sortwell.pid")))


class WakeUp(SortwellCase):
    """An idle loop wakes for a message file that arrives, not on its clock; a writer's
    temporary file does not wake it, and a stop request still ends it at once."""

    def test_arriving_files_are_delivered_without_waiting_out_the_idle_sleep(self):
        svc = self.run_sortwell()
        time.sleep(0.5)  # the first pass found the queue empty: the loop sleeps
        latencies = []
        for n in range(5):
            start = time.monotonic()
            self.queue("%d.eml" % n, "X-Envelope-To: <bob@example.org>\r\n\r\nbody %d" % n)
            self.wait_until(lambda: len(self.cfg.files(self.bob)) == n + 1, "delivery", svc)
            latencies.append(time.monotonic() - start)
            time.sleep(0.3)
        # The idle sleep is two seconds: a loop that waited it out would take a second on average.
        self.assertLess(sorted(latencies)[2], 0.5, latencies)

    def test_a_file_its_writer_still_held_is_delivered_when_the_writer_lets_go(self):
        """A receiver renames its copies in while it still holds them locked, and closes them
        only once they are on disk; the pass that found one locked does not wait out its
        pause."""
        svc = self.run_sortwell()
        time.sleep(0.5)
        temp = os.path.join(self.cfg.queue, ".qv-new-held")
        with open(temp, "wb") as f:
            fcntl.flock(f, fcntl.LOCK_EX)
            f.write(b"X-Envelope-To: <bob@example.org>\r\n\r\nheld")
            f.flush()
            os.rename(temp, os.path.join(self.cfg.queue, "held.eml"))
            time.sleep(0.1)
        released = time.monotonic()
        self.wait_until(lambda: len(self.cfg.files(self.bob)) == 1, "delivery", svc)
        self.assertLess(time.monotonic() - released, 0.5)

    def test_stop_request_ends_an_idle_loop_at_once(self):
        svc = self.run_sortwell()
        with open(os.path.join(self.cfg.queue, ".qv-new-x"), "wb") as f:
            f.write(b"being written")
        time.sleep(0.3)
        start = time.monotonic()
        self.assertEqual(0, svc.stop())
        self.assertLess(time.monotonic() - start, 1.5)


class StaleTemporaryFiles(SortwellCase):

    def test_start_removes_hour_old_temporary_files_where_it_writes(self):
        hour_ago = time.time() - 3700
        stale = [os.path.join(d, ".qv-new-ab12cd") for d in
                 (self.bob, self.ann, self.cfg.outgoing, self.cfg.error)]
        kept = [os.path.join(self.bob, ".qv-new-fresh1"),          # may still be written
                os.path.join(self.cfg.queue, ".qv-new-ab12cd"),    # the receiver's directory
                os.path.join(self.bob, "old.eml")]                 # a message
        for path in stale + kept:
            self.cfg.write(path, "partial")
        for path in stale + kept[1:]:
            os.utime(path, (hour_ago, hour_ago))
        svc = self.run_sortwell()
        for path in stale:
            self.assertFalse(os.path.exists(path), path)
        for path in kept:
            self.assertTrue(os.path.exists(path), path)
        self.assertEqual([], self.problems(svc))


class Reload(SortwellCase):

    def test_alias_and_account_changes_take_effect_while_the_queue_is_idle(self):
        svc = self.run_sortwell()
        self.cfg.write("aliases", "postmaster: bob\nhelp: carl\n")
        self.cfg.add_account("carl", "pw")
        time.sleep(18)  # an idle queue reloads the lists on every seventh pass, 2 s apart
        self.queue("1.eml", "X-Envelope-To: <postmaster@example.org>\r\n\r\nbody")
        self.queue("2.eml", "X-Envelope-To: <help@example.org>\r\n\r\nbody")
        self.wait_queue_empty(svc)
        self.assertEqual(1, len(self.cfg.files(self.bob)))
        self.assertEqual(1, len(self.cfg.files(self.cfg.path("spool", "carl"))))
        self.assertEqual([], self.cfg.files(self.cfg.error))


if __name__ == "__main__":
    unittest.main()
