"""The service around the sessions: start-up failures and their log entries, the PID file,
the stop request, a listening socket that cannot be set up, the session limit, list reloads
between connections, and a receiver killed in the middle of a message."""

import os
import signal
import socket
import re
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from hollin_case import (EHLO_REPLY, GREETING, LAUNCHED, START_DATA, ZONE,  # noqa: E402
                         HollinCase)

LAUNCHING = ("info", "Quorvane SMTP Server launching...")


class StartUp(HollinCase):

    def ended(self):
        self.svc.proc.wait(20)
        return self.log_entries()

    def test_failures_that_end_the_service(self):
        cases = [  # name, change to the configuration directory, log entry
            ("no hollin.cfg", lambda: os.remove(self.cfg.path("hollin.cfg")),
             ("error", "could not load configuration")),
            ("no spool directory", lambda: self.write_hollin_cfg(
                {"SpoolDir": self.cfg.path("missing")}), ("error", "couldn't creat user-list")),
            ("no domains", lambda: os.remove(self.cfg.path("domains")),
             ("info", "couldn't load 'domains'-file")),
            ("no aliases", lambda: os.remove(self.cfg.path("aliases")),
             ("info", "couldn't load 'aliases'-file")),
        ]
        for name, change, entry in cases:
            with self.subTest(name):
                self.setUp()
                self.write_hollin_cfg()
                change()
                self.svc = self.start("hollin")
                entries = self.ended()
                self.assertEqual([LAUNCHING, entry], entries[:2], self.svc.output())
                self.assertNotIn(LAUNCHED, self.svc.output())
                self.assertFalse(os.path.exists(self.cfg.path("Hollin.pid")))

    def test_missing_blocklist_is_reported_and_the_service_runs(self):
        os.remove(self.cfg.path("blocklist"))
        self.start_hollin()
        self.assertIn(("info", "couldn't load 'blocklist'-file"), self.log_entries())
        self.dialogue([("NOOP\r\n", ["250 server ready\r\n"])])

    def test_pid_file_and_stop(self):
        svc = self.start_hollin()
        with open(self.cfg.path("Hollin.pid")) as f:
            self.assertEqual(str(svc.proc.pid), f.read())
        self.assertEqual([LAUNCHING, ("info", LAUNCHED)], self.log_entries()[:2])
        svc.stop()
        self.assertEqual([("info", "Quorvane SMTP Server shutting down..."),
                          ("info", "Quorvane SMTP Server shut down")], self.log_entries()[-2:])
        self.assertFalse(os.path.exists(self.cfg.path("Hollin.pid")))

    def test_socket_that_cannot_be_set_up_leaves_the_service_idle(self):
        self.start_hollin({"Interface": "not-an-address"})
        entries = self.log_entries()
        setup_errors = [m for level, m in entries if level == "error" and "not-an-address" in m]
        self.assertEqual(1, len(setup_errors), entries)
        self.assertIn(("error", "could not let socket listen"), entries)
        self.assertIn(("info", LAUNCHED), entries)
        self.assertIsNone(self.svc.proc.poll())
        self.assertEqual(0, self.svc.stop())


class Restart(HollinCase):
    """A restart must find its port again: right after traffic (connections of the old run in
    TIME_WAIT), and once another program that held the port lets it go."""

    def restart(self):
        self.assertEqual(0, self.svc.stop())
        self.svc = self.start("hollin", env=self.cfg.env(TZ=ZONE))
        self.assertTrue(self.svc.wait_for_port(self.port), self.svc.output())

    def test_restart_right_after_many_sessions(self):
        self.start_hollin()
        for _ in range(100):
            self.dialogue([("QUIT\r\n", [None])]).close()
        self.restart()
        self.dialogue([("NOOP\r\n", ["250 server ready\r\n"])])

    def test_a_taken_port_is_bound_as_soon_as_it_is_free(self):
        taken = socket.socket()
        self.addCleanup(taken.close)
        taken.bind(("127.0.0.1", 0))
        taken.listen(1)
        port = taken.getsockname()[1]
        self.start_hollin({"Port": port, "Interface": "127.0.0.1"})
        self.port = port
        time.sleep(2.5)  # two more binds fail meanwhile; none of them is logged again
        failures = [m for level, m in self.log_entries() if level == "error"]
        self.assertEqual(["could not set up listening socket on interface '127.0.0.1' port %d" % port,
                          "could not let socket listen"], failures)
        taken.close()
        self.assertTrue(self.svc.wait_for_port(port, timeout=5), self.svc.output())
        self.dialogue([("NOOP\r\n", ["250 server ready\r\n"])])


class StaleTemporaryFiles(HollinCase):

    def test_start_removes_hour_old_temporary_files_of_the_queue(self):
        hour_ago = time.time() - 3700
        stale = os.path.join(self.cfg.queue, ".qv-new-ab12cd")
        kept = [os.path.join(self.cfg.queue, ".qv-new-fresh1"),   # may still be written
                os.path.join(self.cfg.queue, "old.eml"),          # a message
                os.path.join(self.cfg.outgoing, ".qv-new-ab12cd")]  # not the receiver's
        for path in [stale] + kept:
            self.cfg.write(path, "partial")
        for path in [stale] + kept[1:]:
            os.utime(path, (hour_ago, hour_ago))
        self.start_hollin()
        self.assertFalse(os.path.exists(stale))
        for path in kept:
            self.assertTrue(os.path.exists(path), path)


class Sessions(HollinCase):

    def test_session_limit_is_max_threads_times_processors(self):
        limit = os.sysconf("SC_NPROCESSORS_ONLN")
        self.start_hollin({"MaxThreads": 1, "Backlog": 5})
        open_sessions = [self.connect() for _ in range(limit)]
        waiting = self.connect(greeting=None)
        waiting.sock.settimeout(0.5)
        with self.assertRaises(socket.timeout):
            waiting.read_line()
        waiting.sock.settimeout(10)
        self.dialogue([("QUIT\r\n", ["221 goodbye\r\n"])], open_sessions[0])
        self.assertEqual(GREETING.encode(), waiting.read_line())

    def test_clients_beyond_the_limit_wait_in_arrival_order_without_stalls(self):
        """A listen queue as short as Backlog would make Linux drop the connection attempts
        beyond it, and each dropped client would retry a second later."""
        limit = os.sysconf("SC_NPROCESSORS_ONLN")
        self.start_hollin({"MaxThreads": 1, "Backlog": 1})
        open_sessions = [self.connect() for _ in range(limit)]
        waiting = []
        for _ in range(20):
            start = time.monotonic()
            waiting.append(self.connect(greeting=None))
            self.assertLess(time.monotonic() - start, 0.5, "a connection attempt was dropped")
        for conv in waiting:
            conv.send("QUIT\r\n")
        self.dialogue([("QUIT\r\n", ["221 goodbye\r\n"])], open_sessions[0])
        for conv in waiting:  # each one ends at once and lets the next in, in arrival order
            conv.sock.settimeout(2)
            self.assertEqual([GREETING.encode(), b"221 goodbye\r\n"],
                             [conv.read_line(), conv.read_line()])

    def test_max_threads_zero_accepts_nobody(self):
        self.start_hollin({"MaxThreads": 0})
        conv = self.connect(greeting=None)
        conv.sock.settimeout(0.5)
        with self.assertRaises(socket.timeout):
            conv.read_line()

    def test_lists_are_reloaded_after_each_connection(self):
        self.start_hollin({"AllowRelay": ""})
        rcpt = "RCPT TO:<carol@new.example>\r\n"
        envelope = [("HELO c\r\n", [None]), ("MAIL FROM:<a@remote.example>\r\n", [None])]
        self.dialogue(envelope + [(rcpt, ["550 relaying not allowed\r\n"])])
        self.cfg.add_account("carol", "pw")
        self.cfg.write("domains", "example.org\nnew.example\n")
        self.cfg.write("blocklist", "a@remote.example\n")
        # The next connection triggers the reload; the one after it sees the new lists.
        self.connect().close()
        self.dialogue(envelope[:1] + [
            ("MAIL FROM:<a@remote.example>\r\n", ["550 sender <a@remote.example> is blocked\r\n"]),
            ("MAIL FROM:<b@remote.example>\r\n", [None]),
            (rcpt, ["250 recipient <carol@new.example> ok\r\n"])])

    def test_killed_during_data_leaves_no_message_file(self):
        self.start_hollin()
        conv = self.dialogue([("HELO c\r\n", [None]), ("MAIL FROM:<a@remote.example>\r\n", [None]),
                              ("RCPT TO:<bob>\r\n", [None]), ("DATA\r\n", [START_DATA]),
                              ("Subject: cut\r\n\r\n" + "x" * 100000, [])])
        self.svc.proc.send_signal(signal.SIGKILL)
        self.svc.proc.wait(10)
        conv.close()
        self.assertEqual([], self.queue_files())


class GroupCommit(HollinCase):
    """Concurrent sessions share their syncs; killed at any moment, the receiver has a complete
    queue file for every message it answered with 250, and no other file is visible."""

    def test_sigkill_under_concurrent_load_loses_nothing_answered(self):
        self.start_hollin({"MaxThreads": 4})
        answered, lock = [], threading.Lock()
        stop = threading.Event()

        def sender(number):
            try:
                conv = self.dialogue([("EHLO c\r\n", [None] * len(EHLO_REPLY))])
                for n in range(10000):
                    if stop.is_set():
                        return
                    subject = "s%d-%d" % (number, n)
                    self.send_message(["bob@example.org"],
                                      "Subject: %s\r\n\r\n%s\r\n.\r\n" % (subject, "x" * 3000),
                                      conv=conv, ehlo=False)
                    with lock:
                        answered.append(subject)
            except (OSError, AssertionError):
                return  # the receiver was killed mid-dialogue

        threads = [threading.Thread(target=sender, args=(n,)) for n in range(8)]
        for thread in threads:
            thread.start()
        time.sleep(1.5)
        self.svc.proc.send_signal(signal.SIGKILL)
        self.svc.proc.wait(10)
        stop.set()
        for thread in threads:
            thread.join(20)
        stored = {}
        for name in self.queue_files():
            content = self.read_queue_file(name)
            self.assertTrue(content.endswith(b"\r\n\r\n" + b"x" * 3000), name)
            subject = re.search(rb"\r\nSubject: (\S+)\r\n", content).group(1).decode()
            stored[subject] = name
        with lock:
            self.assertGreater(len(answered), 10)
            self.assertEqual([], [s for s in answered if s not in stored])
        self.assertLessEqual(len(stored) - len(answered), 8)  # at most one unanswered each


if __name__ == "__main__":
    unittest.main()
