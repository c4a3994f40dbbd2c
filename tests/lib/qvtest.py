"""Shared harness of the black-box tests: a throw-away configuration directory,
the real programs from build/bin started in console mode, and protocol
dialogues written as data (lines to send, replies to expect)."""

import os
import shutil
import signal
import socket
import subprocess
import tempfile
import threading
import time
import unittest

BIN = os.environ.get("QV_BIN", os.path.join(os.path.dirname(__file__), "..", "..", "build", "bin"))


def program(name):
    """Full path of a program of the suite in build/bin."""
    return os.path.join(BIN, name)


def free_port(kind=socket.SOCK_STREAM):
    """A loopback port that nothing listens on right now."""
    with socket.socket(socket.AF_INET, kind) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def scramble(account, password):
    """The qcrypt form of a password, keyed with the lower-case account name."""
    key = account.lower().encode("latin-1")
    data = password.encode("latin-1")
    return "".join("%04X" % (c * key[i % len(key)]) for i, c in enumerate(data))


def config_text(entries):
    """A configuration file in the suite's format: "Key:<tab>value" lines."""
    return "".join("%s:\t%s\n" % (k, v) for k, v in entries.items())


class MailConfig:
    """A configuration directory with queue, spool, outgoing and error folders."""

    def __init__(self, root=None):
        self.root = root or tempfile.mkdtemp(prefix="qv-")
        self.queue = os.path.join(self.root, "queue")
        self.spool = os.path.join(self.root, "spool")
        self.outgoing = os.path.join(self.root, "outgoing")
        self.error = os.path.join(self.root, "error")
        for d in (self.queue, self.spool, self.outgoing, self.error):
            os.makedirs(d, exist_ok=True)

    def path(self, *parts):
        return os.path.join(self.root, *parts)

    def write(self, name, content, mode=0o644):
        """Writes a file below the configuration directory (bytes or text)."""
        full = self.path(name)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as f:
            f.write(content if isinstance(content, bytes) else content.encode("latin-1"))
        os.chmod(full, mode)
        return full

    def write_config(self, name, entries):
        """Writes "<name>" (e.g. "hollin.cfg") from a dict of keys and values."""
        return self.write(name, config_text(entries))

    def add_account(self, name, password, qcrypt=False):
        """An account directory under the spool with its password (and config) file."""
        os.makedirs(os.path.join(self.spool, name), exist_ok=True)
        if qcrypt:
            self.write(os.path.join("spool", name, "config"), "Password:\tqcrypt\r\n")
            password = scramble(name, password)
        self.write(os.path.join("spool", name, "password"), password + "\r\n")
        return os.path.join(self.spool, name)

    def env(self, **extra):
        env = dict(os.environ)
        env["MAILCONFIGDIR"] = self.root
        env.update(extra)
        return env

    def files(self, directory, pattern_suffix=".eml"):
        """Sorted names of the message files in one of the folders."""
        return sorted(n for n in os.listdir(directory) if n.endswith(pattern_suffix))

    def cleanup(self):
        shutil.rmtree(self.root, ignore_errors=True)


class Service:
    """A service of the suite run in console mode (-debug), its output collected."""

    def __init__(self, name, config, args=("-debug",), env=None, command=None):
        """command: the whole argv, for a program wrapped in another (e.g. unshare)."""
        self.name = name
        self.config = config
        self.lines = []
        self._lock = threading.Lock()
        self.proc = subprocess.Popen(
            command or [program(name), *args], env=env or config.env(), cwd=config.root,
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    def _read(self):
        for raw in self.proc.stdout:
            with self._lock:
                self.lines.append(raw.decode("latin-1"))

    def output(self):
        if self.proc.poll() is not None:
            self._reader.join(2)  # an ended program's last lines may still be on their way
        with self._lock:
            return "".join(self.lines)

    def wait_for_output(self, text, timeout=10.0):
        """Waits until the console output contains the text; fails the test otherwise."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if text in self.output():
                return True
            if self.proc.poll() is not None:
                time.sleep(0.1)
                return text in self.output()
            time.sleep(0.02)
        return False

    def wait_for_port(self, port, timeout=10.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            try:
                with socket.create_connection(("127.0.0.1", port), timeout=0.5):
                    return True
            except OSError:
                if self.proc.poll() is not None:
                    return False
                time.sleep(0.02)
        return False

    def stop(self, timeout=10.0):
        """SIGTERM, as the service manager stops it; returns the exit status."""
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
        try:
            self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        self._reader.join(2)
        self.proc.stdout.close()
        return self.proc.returncode


class Conversation:
    """A raw TCP client for exact-byte dialogues."""

    def __init__(self, port, host="127.0.0.1", timeout=10.0):
        self.sock = socket.create_connection((host, port), timeout=timeout)
        self.pending = b""

    def send(self, data):
        self.sock.sendall(data if isinstance(data, bytes) else data.encode("latin-1"))

    def read_line(self):
        """One line up to and including its LF (b"" when the peer closed)."""
        while b"\n" not in self.pending:
            chunk = self.sock.recv(65536)
            if not chunk:
                line, self.pending = self.pending, b""
                return line
            self.pending += chunk
        line, _, self.pending = self.pending.partition(b"\n")
        return line + b"\n"

    def read_exactly(self, count):
        while len(self.pending) < count:
            chunk = self.sock.recv(65536)
            if not chunk:
                break
            self.pending += chunk
        data, self.pending = self.pending[:count], self.pending[count:]
        return data

    def start_tls(self, context):
        """Runs the TLS handshake on the connection; bytes already read ahead are dropped."""
        self.pending = b""
        self.sock = context.wrap_socket(self.sock)

    def closed_by_peer(self):
        """True when the peer has closed the connection and sent nothing more."""
        if self.pending:
            return False
        try:
            return self.sock.recv(1) == b""
        except OSError:
            return True

    def close(self):
        self.sock.close()


def seconds_until_closed(port, send=b"", timeout=10.0):
    """Connects, sends the bytes and reads until the server ends the connection; the seconds
    that took (a server that lets go of a client it cannot serve)."""
    with socket.create_connection(("127.0.0.1", port), timeout=timeout) as conn:
        start = time.monotonic()
        conn.sendall(send)
        try:
            while conn.recv(4096):
                pass
        except ConnectionResetError:
            pass
        return time.monotonic() - start


def run_dialogue(test, conv, steps):
    """Plays a dialogue: each step is (bytes to send or None, list of expected reply lines).

    Replies are compared byte for byte, CR LF included."""
    for send, expected in steps:
        if send is not None:
            conv.send(send)
        for want in expected:
            want = want if isinstance(want, bytes) else want.encode("latin-1")
            got = conv.read_line()
            test.assertEqual(want, got, "after sending %r" % (send,))


class ConfigTestCase(unittest.TestCase):
    """A test case with a fresh configuration directory in self.cfg."""

    def setUp(self):
        self.cfg = MailConfig()
        self.addCleanup(self.cfg.cleanup)

    def start(self, name, args=("-debug",), env=None):
        svc = Service(name, self.cfg, args=args, env=env)
        self.addCleanup(svc.stop)
        return svc
