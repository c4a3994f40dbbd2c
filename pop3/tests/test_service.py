"""Pellar as a service: start-up and stop with their log lines, start-up failures, the PID file,
the session limit and the idle time-out."""

import os
import socket
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import qvtest  # noqa: E402
from pellar_fixture import GREETING, PellarCase  # noqa: E402

STOP_LINES = ["Stopping Quorvane POP3 Server.\n",
              " info: Quorvane POP3 Server shutting down...\n",
              " info: Quorvane POP3 Server shut down\n"]


class Service(PellarCase):
    def test_start_and_stop_log_lines_and_pid_file(self):
        svc = self.start_pellar()
        pid_file = self.cfg.path("Pellar.pid")
        with open(pid_file) as f:
            self.assertEqual(str(svc.proc.pid), f.read())
        self.assertEqual(0, svc.stop())
        out = svc.output()
        self.assertTrue(out.startswith("Debugging Quorvane POP3 Server.\n"), out)
        positions = [out.find(text) for text in
                     [" info: Quorvane POP3 Server launching...\n",
                      " info: Quorvane POP3 Server launched and fully operational\n"]
                     + STOP_LINES]
        self.assertNotIn(-1, positions, out)
        self.assertEqual(sorted(positions), positions, out)
        self.assertFalse(os.path.exists(pid_file))

    def test_missing_configuration(self):
        svc = self.start("pellar")
        svc.proc.wait(10)
        self.assertIn("\aerror: could not load configuration\n", svc.output())
        self.assertFalse(os.path.exists(self.cfg.path("Pellar.pid")))

    def test_a_taken_port_is_bound_as_soon_as_it_is_free(self):
        taken = socket.socket()
        self.addCleanup(taken.close)
        taken.bind(("127.0.0.1", 0))
        taken.listen(1)
        self.port = taken.getsockname()[1]
        self.cfg.write_config("pellar.cfg", {"Port": self.port, "Interface": "127.0.0.1",
                                             "SpoolDir": self.cfg.spool})
        svc = self.start("pellar")
        time.sleep(2.5)  # two more binds fail meanwhile; none of them is logged again
        self.assertIsNone(svc.proc.poll(), svc.output())
        self.assertEqual(1, svc.output().count("\aerror: could not setup socket\n"), svc.output())
        taken.close()
        self.assertTrue(svc.wait_for_port(self.port, timeout=5), svc.output())
        self.connect()
        self.assertIn(" info: Quorvane POP3 Server launched and fully operational\n", svc.output())

    def test_restart_right_after_many_sessions(self):
        svc = self.start_pellar()
        for _ in range(100):
            conv = self.connect()
            conv.send("QUIT\r\n")
            self.assertEqual(b"+OK goodbye\r\n", conv.read_line())
            conv.close()
        self.assertEqual(0, svc.stop())
        svc = self.start("pellar")
        self.assertTrue(svc.wait_for_port(self.port), svc.output())

    def test_usage(self):
        out = subprocess.run([qvtest.program("pellar"), "-?"], capture_output=True,
                             env=self.cfg.env(), timeout=10).stdout.decode()
        self.assertTrue(out.startswith("\nQuorvane POP3 Server Version 2.10.3332.1\n"
                                       + "-" * 37 + "\n\npellar -install "), out)

    def test_sessions_beyond_the_limit_wait_for_a_free_one(self):
        self.start_pellar(MaxThreads=1)
        limit = os.cpu_count()
        sessions = [self.connect() for _ in range(limit)]
        waiting = qvtest.Conversation(self.port, timeout=0.5)
        self.addCleanup(waiting.close)
        with self.assertRaises(socket.timeout):
            waiting.read_line()
        sessions[0].send("QUIT\r\n")
        self.assertEqual(b"+OK goodbye\r\n", sessions[0].read_line())
        waiting.sock.settimeout(10)
        self.assertEqual(GREETING.encode(), waiting.read_line())

    def test_a_silent_client_is_disconnected_after_the_timeout(self):
        self.start_pellar(Timeout=1)
        conv = self.connect()
        self.assertTrue(conv.closed_by_peer())


if __name__ == "__main__":
    unittest.main()
