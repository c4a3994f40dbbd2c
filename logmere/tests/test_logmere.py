"""Logmere, the syslog collector, as a program: command line, console run, datagrams to file."""

import os
import signal
import socket
import stat
import subprocess
import time
import unittest

import qvtest

USAGE = ("\nQuorvane SYSLOG Server Version 2.10.3332.1\n" + "-" * 37 + "\n\n"
         "logmere -install          to install the service\n"
         "logmere -uninstall        to remove the service\n"
         "logmere -debug <params>   to run as a console app for debugging\n"
         "logmere -?                to get this information\n")


class CommandLine(qvtest.ConfigTestCase):
    def run_logmere(self, *args, **env):
        return subprocess.run([qvtest.program("logmere"), *args], env=self.cfg.env(**env),
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=60)

    def fake_systemd(self):
        """A unit directory and a systemctl that records its arguments."""
        units = self.cfg.path("units")
        os.makedirs(units)
        calls = self.cfg.path("calls")
        script = self.cfg.write("systemctl", '#!/bin/sh\necho "$*" >> "%s"\n'
                                '[ "$1" = is-active ] && { echo inactive; exit 3; }\nexit 0\n' % calls)
        os.chmod(script, stat.S_IRWXU)
        return units, calls, {"QV_UNIT_DIR": units, "QV_SYSTEMCTL": script}

    def test_help_switches_print_banner_and_usage(self):
        for switch in ("-?", "-help", "/HELP", "-whatever"):
            result = self.run_logmere(switch)
            self.assertEqual(0, result.returncode, switch)
            self.assertEqual(USAGE, result.stdout.decode(), switch)

    def test_install_and_uninstall_with_slash_and_capitals(self):
        units, calls, env = self.fake_systemd()
        result = self.run_logmere("/INSTALL", **env)
        self.assertEqual(b"Quorvane SYSLOG Server installed.\n", result.stdout)
        with open(os.path.join(units, "Logmere.service")) as f:
            unit = f.read()
        self.assertIn("Type=notify\n", unit)
        self.assertIn('Environment="MAILCONFIGDIR=%s"\n' % self.cfg.root, unit)
        self.assertIn('ExecStart="%s"\n' % os.path.realpath(qvtest.program("logmere")), unit)

        again = self.run_logmere("-install", **env)
        self.assertEqual(b"CreateService failed - File exists (0x11)\n", again.stdout)

        result = self.run_logmere("-Uninstall", **env)
        self.assertEqual(b"Quorvane SYSLOG Server removed.\n", result.stdout)
        self.assertFalse(os.path.exists(os.path.join(units, "Logmere.service")))
        with open(calls) as f:
            self.assertEqual(["daemon-reload", "is-active Logmere.service",
                              "disable Logmere.service", "daemon-reload"],
                             f.read().split("\n")[:-1])

        missing = self.run_logmere("-uninstall", **env)
        self.assertEqual(b"OpenService failed - No such file or directory (0x2)\n", missing.stdout)

    def test_install_without_unit_directory_reports_the_manager(self):
        _, _, env = self.fake_systemd()
        env["QV_UNIT_DIR"] = self.cfg.path("no-such-dir")
        result = self.run_logmere("-install", **env)
        self.assertEqual(b"OpenSCManager failed - No such file or directory (0x2)\n", result.stdout)


def read_log(path, lines):
    """The log file once it holds the given number of lines (or what it holds by then)."""
    deadline = time.monotonic() + 10
    text = ""
    while time.monotonic() < deadline:
        if os.path.exists(path):
            with open(path, "rb") as f:
                text = f.read().decode("latin-1")
            if text.count("\n") >= lines:
                break
        time.sleep(0.02)
    return text


class Collecting(qvtest.ConfigTestCase):
    def start_logmere(self, config_lines):
        self.port = qvtest.free_port(socket.SOCK_DGRAM)
        os.makedirs(self.cfg.path("syslog"), exist_ok=True)
        self.cfg.write("logmere.cfg", config_lines + "Port:\t%d\n" % self.port)
        svc = self.start("logmere")
        self.assertTrue(svc.wait_for_output("Quorvane SYSLOG Server launched and fully operational"),
                        svc.output())
        return svc

    def send(self, data):
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
            s.sendto(data, ("127.0.0.1", self.port))

    def test_datagrams_are_appended_with_time_stamps(self):
        svc = self.start_logmere("*.*:\t%s\n" % self.cfg.path("syslog", "all.txt"))
        self.assertTrue(os.path.exists(self.cfg.path("Logmere.pid")))
        self.send(b"<30> Pellar: Quorvane POP3 Server launching...")
        self.send(b"<27> Hollin: line\r\nbreak 100%s")
        lines = read_log(self.cfg.path("syslog", "all.txt"), 2).split("\n")
        stamp = r"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d "
        self.assertRegex(lines[0], stamp + r"<30> Pellar: Quorvane POP3 Server launching\.\.\.$")
        self.assertRegex(lines[1], stamp + r"<27> Hollin: line  break 100%s$")
        self.assertEqual(0, svc.stop())
        out = svc.output()
        self.assertIn("Stopping Quorvane SYSLOG Server.\n", out)
        self.assertIn("info: Quorvane SYSLOG Server shut down\n", out)
        self.assertFalse(os.path.exists(self.cfg.path("Logmere.pid")))

    def test_relative_path_is_taken_from_the_config_directory(self):
        self.start_logmere("*.*:syslog/all.txt\n")
        self.send(b"<28> Sortwell: w")
        self.assertIn("<28> Sortwell: w\n", read_log(self.cfg.path("syslog", "all.txt"), 1))

    def test_missing_configuration_is_an_error(self):
        svc = self.start("logmere")
        self.assertEqual(0, svc.proc.wait(60))  # it ends by itself
        svc.stop()
        self.assertIn("\aerror: could not load configuration\n", svc.output())


class ServiceProcess(qvtest.ConfigTestCase):
    """Started without a switch, as systemd starts it: status reports and SIGTERM as stop."""

    def test_status_reports_follow_the_service_life(self):
        notify_path = self.cfg.path("notify")
        notify = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
        self.addCleanup(notify.close)
        notify.bind(notify_path)
        notify.settimeout(30)
        port = qvtest.free_port(socket.SOCK_DGRAM)
        self.cfg.write("logmere.cfg", "*.*:\tall.txt\nPort:\t%d\n" % port)
        svc = self.start("logmere", args=(), env=self.cfg.env(NOTIFY_SOCKET=notify_path))

        def next_report():
            return notify.recv(4096).decode()

        self.assertEqual("STATUS=start pending (check point 1)\nEXTEND_TIMEOUT_USEC=3000000",
                         next_report())
        self.assertEqual("STATUS=start pending (check point 2)\nEXTEND_TIMEOUT_USEC=3000000",
                         next_report())
        self.assertEqual("READY=1\nSTATUS=running", next_report())
        self.assertTrue(os.path.exists(self.cfg.path("Logmere.pid")))
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
            s.sendto(b"<30> Hollin: as a service", ("127.0.0.1", port))
        self.assertIn("<30> Hollin: as a service\n", read_log(self.cfg.path("all.txt"), 1))
        # Rotation: the file is renamed and the service told by SIGHUP, which it survives;
        # the next entry starts a new file.
        os.rename(self.cfg.path("all.txt"), self.cfg.path("all.txt.1"))
        svc.proc.send_signal(signal.SIGHUP)
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
            s.sendto(b"<30> Hollin: rotated", ("127.0.0.1", port))
        self.assertRegex(read_log(self.cfg.path("all.txt"), 1), r"^\S+ \S+ <30> Hollin: rotated\n$")
        with open(self.cfg.path("all.txt.1")) as f:
            self.assertNotIn("rotated", f.read())
        self.assertIsNone(svc.proc.poll())
        self.assertEqual(0, svc.stop())
        # The stop handler's reports and the service thread's final one may interleave.
        pending = "STOPPING=1\nSTATUS=stop pending (check point %d)"
        self.assertEqual({pending % 3 + "\nEXTEND_TIMEOUT_USEC=3000000",
                          pending % 4 + "\nEXTEND_TIMEOUT_USEC=3000000",
                          pending % 5, "STATUS=stopped"},
                         {next_report() for _ in range(4)})
        self.assertFalse(os.path.exists(self.cfg.path("Logmere.pid")))
        self.assertEqual("", svc.output())  # as a service nothing goes to the console


if __name__ == "__main__":
    unittest.main()
