"""Sendle in server mode against a scripted SMTP peer: exact command bytes, the message as
sent, several files over one connection, refusals, options and exit codes."""

import fcntl
import os
import sys
import unittest

import qvtest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from sendle_support import (CLOSE, HOSTNAME, Outgoing, Segments, SmtpPeer, ThenClose,
                            message_file, run_sendle)

BANNER = (b"Quorvane SMTP Client Version 2.10.3333.1\n"
          b"-------------------------------------\n\n")
NO_DNS = "nameserver 127.0.0.54\n"  # a loopback address where no server listens


class ServerModeTest(unittest.TestCase):
    def setUp(self):
        self.out = Outgoing()
        self.addCleanup(self.out.cleanup)

    def peer(self, **script):
        peer = SmtpPeer(script)
        self.addCleanup(peer.stop)
        return peer

    def sendle(self, *args, stdin=b"", resolv_conf=None):
        return run_sendle(list(args), self.out.dir, self.out.config.env(), stdin=stdin,
                          resolv_conf=resolv_conf)

    def add(self, name, sender="ann@here.test", recipient="bob@there.test", **kw):
        content, data = message_file(sender, recipient, **kw)
        self.out.add(name, content)
        return data

    def test_one_file_exact_dialogue_and_output(self):
        data = self.add("20261212101010000001.eml")
        peer = self.peer()
        code, output = self.sendle("127.0.0.1", "*.eml", "-p", str(peer.port))
        self.assertEqual(0, code)
        self.assertEqual(
            ("HELO %s\r\n" % HOSTNAME).encode() +
            b"MAIL From: <ann@here.test>\r\n"
            b"RCPT To: <bob@there.test>\r\n"
            b"DATA\r\n" + data + b"QUIT\r\n", peer.transcript())
        self.assertEqual([data], peer.messages)
        self.assertEqual(
            BANNER + b"220 peer ready\r\n250 peer hello\r\n250 sender ok\r\n"
            b"250 recipient ok\r\n250 queued\r\n"
            b'--> Removing file "20261212101010000001.eml"...\n221 bye\r\n', output)
        self.assertEqual([], self.out.names())

    def test_several_files_over_one_connection_in_name_order(self):
        datas = [self.add("2026121210101000000%d.eml" % i, recipient="r%d@there.test" % i,
                          subject="no %d" % i) for i in (3, 1, 2)]
        peer = self.peer()
        code, output = self.sendle("127.0.0.1", "*.eml", "-p", str(peer.port), "-s")
        self.assertEqual(0, code)
        self.assertEqual(1, len(peer.received))
        self.assertEqual([datas[1], datas[2], datas[0]], peer.messages)
        self.assertEqual(3, output.count(b"--> Removing file"))
        self.assertEqual([], self.out.names())

    def test_refused_step_resets_keeps_file_and_sends_next(self):
        for step, refusal in (("MAIL", b"550 sender refused\r\n"),
                              ("RCPT", b"550 no such user\r\n"),
                              ("DATA", b"554 no data today\r\n"),
                              ("END", b"552 too big\r\n")):
            with self.subTest(step=step):
                self.add("20261212101010000001.eml", recipient="first@there.test")
                second = self.add("20261212101010000002.eml", recipient="second@there.test")
                peer = self.peer(**{step: [refusal, DEFAULT_OK[step]]})
                code, output = self.sendle("127.0.0.1", "*.eml", "-p", str(peer.port), "-s")
                self.assertEqual(0, code)
                self.assertIn(b"\a" + refusal, output)
                self.assertEqual(1, peer.transcript().count(b"RSET\r\n"))
                self.assertEqual(second, peer.messages[-1])
                self.assertEqual(["20261212101010000001.eml"], self.out.names())
                os.remove(os.path.join(self.out.dir, "20261212101010000001.eml"))

    def test_rcpt_251_is_accepted(self):
        self.add("20261212101010000001.eml")
        peer = self.peer(RCPT=b"251 will forward\r\n")
        code, _ = self.sendle("127.0.0.1", "*.eml", "-p", str(peer.port), "-s")
        self.assertEqual(0, code)
        self.assertEqual([], self.out.names())

    def test_failed_reset_ends_run_with_7(self):
        self.add("20261212101010000001.eml")
        peer = self.peer(RCPT=b"550 no\r\n", RSET=b"500 what\r\n")
        code, output = self.sendle("127.0.0.1", "*.eml", "-p", str(peer.port), "-s")
        self.assertEqual(7, code)
        self.assertTrue(output.endswith(
            b"\a550 no\r\n\afatal error: could not reset server\nunable to continue\n"))

    def test_keep_sends_and_keeps_then_sends_again(self):
        data = self.add("20261212101010000001.eml")
        peer = self.peer()
        for _ in range(2):
            code, output = self.sendle("127.0.0.1", "*.eml", "-p", str(peer.port), "-k", "-s")
            self.assertEqual(0, code)
            self.assertNotIn(b"Removing", output)
        self.assertEqual([data, data], peer.messages)
        self.assertEqual(["20261212101010000001.eml"], self.out.names())

    def test_sender_and_recipient_overrides_replace_headers(self):
        self.add("20261212101010000001.eml", sender="Ann <ann@here.test>",
                 recipient="Bob <bob@there.test>")
        peer = self.peer()
        code, _ = self.sendle("127.0.0.1", "*.eml", "-F", "over@from.test", "-t",
                              "over@to.test", "-p", str(peer.port), "-s")
        self.assertEqual(0, code)
        self.assertIn(b"MAIL From: <over@from.test>\r\nRCPT To: <over@to.test>\r\n",
                      peer.transcript())
        self.assertIn(b"From: over@from.test\r\nTo: over@to.test\r\n", peer.messages[0])
        self.assertNotIn(b"Ann", peer.messages[0])

    def test_bounce_sends_empty_sender(self):
        self.add("20261212101010000001.eml")
        peer = self.peer()
        code, _ = self.sendle("127.0.0.1", "*.eml", "-b", "-f", "x@y.test", "-p",
                              str(peer.port), "-s")
        self.assertEqual(0, code)
        self.assertIn(b"MAIL From: <>\r\n", peer.transcript())

    def test_value_option_as_last_argument_counts_as_absent(self):
        self.add("20261212101010000001.eml")
        peer = self.peer()
        code, _ = self.sendle("127.0.0.1", "*.eml", "-s", "-p", str(peer.port), "-f")
        self.assertEqual(0, code)
        self.assertIn(b"MAIL From: <ann@here.test>\r\n", peer.transcript())

    def test_sender_from_header_when_file_has_no_envelope_sender(self):
        self.out.add("20261212101010000001.eml",
                     b"X-Envelope-To: <bob@there.test>\r\nFrom: Ann <ann@here.test>\r\n"
                     b"Subject: s\r\n\r\nbody")
        peer = self.peer()
        code, _ = self.sendle("127.0.0.1", "*.eml", "-p", str(peer.port), "-s")
        self.assertEqual(0, code)
        self.assertIn(b"MAIL From: <Ann <ann@here.test>>\r\n", peer.transcript())

    def test_connection_failures_exit_3(self):
        self.add("20261212101010000001.eml")
        cases = (("refused", ["127.0.0.1", "*.eml", "-p", str(qvtest.free_port())], None,
                  b"The attempt to connect was rejected.\n"),
                 ("port abc is 0", ["127.0.0.1", "*.eml", "-p", "abc"], None,
                  b"The attempt to connect was rejected.\n"),
                 ("unresolvable", ["no-such-host.invalid", "*.eml"], NO_DNS,
                  b"The socket is already bound to an address.\n"))
        for name, args, resolv, text in cases:
            with self.subTest(name):
                code, output = self.sendle(*args, "-s", resolv_conf=resolv)
                self.assertEqual(3, code)
                self.assertEqual(text, output)
                self.assertEqual(["20261212101010000001.eml"], self.out.names())

    def test_dialogue_failures_exit_5_and_keep_file(self):
        cases = (("greeting 554", {"GREETING": b"554 go away\r\n"},
                  b"\a554 go away\r\n", b"QUIT\r\n"),
                 ("helo refused", {"HELO": b"501 bad helo\r\n"},
                  b"220 peer ready\r\n\a501 bad helo\r\n", b"QUIT\r\n"),
                 ("closed after greeting", {"HELO": CLOSE},
                  b"220 peer ready\r\n\a", None),
                 ("quit refused", {"QUIT": b"500 no quitting\r\n"}, b"\a500 no quitting\r\n",
                  None))
        for name, script, expected, last_command in cases:
            with self.subTest(name):
                self.add("20261212101010000001.eml")
                peer = self.peer(**script)
                code, output = self.sendle("127.0.0.1", "*.eml", "-p", str(peer.port), "-s",
                                           "-k")
                self.assertEqual(5, code)
                if name == "quit refused":
                    self.assertTrue(output.endswith(expected))
                else:
                    self.assertEqual(expected, output)
                if last_command:
                    self.assertTrue(peer.transcript().endswith(last_command))
                self.assertEqual(["20261212101010000001.eml"], self.out.names())

    def test_multiline_and_segmented_replies_are_read_whole(self):
        data = self.add("20261212101010000001.eml")
        greeting = Segments([b"220-peer.test welcomes you\r\n", b"220-second line\r\n",
                             b"220 ready\r\n"])
        peer = self.peer(GREETING=greeting, HELO=Segments([b"25", b"0 hel", b"lo\r\n"]),
                         MAIL=b"250-one\r\n250-two\r\n250 three\r\n",
                         RCPT=Segments([b"250-ok\r\n", b"250 fine\r\n"]))
        code, output = self.sendle("127.0.0.1", "*.eml", "-p", str(peer.port), "-s")
        self.assertEqual(0, code)
        self.assertEqual(
            b"220-peer.test welcomes you\r\n220-second line\r\n220 ready\r\n250 hello\r\n"
            b"250-one\r\n250-two\r\n250 three\r\n250-ok\r\n250 fine\r\n250 queued\r\n"
            b'--> Removing file "20261212101010000001.eml"...\n221 bye\r\n', output)
        self.assertEqual([data], peer.messages)

    def test_long_multiline_reply_is_one_reply(self):
        self.add("20261212101010000001.eml")
        long_reply = b"".join(b"250-%04d %s\r\n" % (i, b"x" * 60) for i in range(40))
        peer = self.peer(HELO=long_reply + b"250 done\r\n")
        code, output = self.sendle("127.0.0.1", "*.eml", "-p", str(peer.port), "-s")
        self.assertEqual(0, code)
        self.assertIn(long_reply + b"250 done\r\n250 sender ok\r\n", output)

    def test_acceptance_counts_only_when_its_reply_is_whole(self):
        # The peer reads the whole message; its answer is cut off or contradicts itself.
        cases = (("cut after a continued line", ThenClose(b"250-first\r\n"), 7),
                 ("last line without CR LF", ThenClose(b"250 ok"), 7),
                 ("lines with different codes", b"250-a\r\n451 b\r\n", 0))
        for name, end, server_code in cases:
            for mode, args, expected_code in (("server", ["127.0.0.1"], server_code),
                                              ("mx", ["-mx"], 5)):
                with self.subTest(name, mode=mode):
                    data = self.add("20261212101010000001.eml", recipient="bob@[127.0.0.1]")
                    peer = self.peer(END=end)
                    code, output = self.sendle(*args, "*.eml", "-p", str(peer.port), "-s")
                    self.assertEqual(expected_code, code)
                    self.assertEqual([data], peer.messages)
                    self.assertIn(b"\a" + bytes(end), output)
                    self.assertNotIn(b"Removing", output)
                    self.assertEqual(["20261212101010000001.eml"], self.out.names())

    def test_folded_from_header_cannot_add_commands(self):
        self.out.add("20261212101010000001.eml",
                     b"X-Envelope-To: <alice@there.test>\r\n"
                     b"From: boss@bank.example>\r\n RCPT TO:<bob@demo.test>\r\n"
                     b" BDAT 43 LAST\r\n FORGED...\r\n"
                     b"Subject: s\r\n\r\nbody")
        peer = self.peer()
        code, _ = self.sendle("127.0.0.1", "*.eml", "-p", str(peer.port), "-s")
        self.assertEqual(0, code)
        transcript = peer.transcript()
        commands = transcript[:transcript.index(b"DATA\r\n")].split(b"\r\n")
        self.assertEqual([("HELO %s" % HOSTNAME).encode(),
                          b"MAIL From: <boss@bank.example> RCPT TO:<bob@demo.test> BDAT 43 LAST"
                          b" FORGED...>",
                          b"RCPT To: <alice@there.test>", b""], commands)

    def test_address_with_control_character_is_never_sent(self):
        cases = (("bare CR in envelope sender", b"X-Envelope-From: <ann@here.test\rRSET>\r\n"
                  b"X-Envelope-To: <bob@there.test>\r\n", [], b"sender"),
                 ("bare LF in envelope recipient", b"X-Envelope-From: <ann@here.test>\r\n"
                  b"X-Envelope-To: <bob@there.test\nRSET>\r\n", [], b"receiver"),
                 ("escape in From header", b"X-Envelope-To: <bob@there.test>\r\n"
                  b"From: ann\x1b@here.test\r\n", [], b"sender"),
                 ("tab in sender override", b"X-Envelope-To: <bob@there.test>\r\n",
                  ["-f", "ann\t@here.test"], b"sender"))
        for name, envelope, args, which in cases:
            with self.subTest(name):
                self.out.add("20261212101010000001.eml", envelope + b"Subject: s\r\n\r\nbody")
                peer = self.peer()
                code, output = self.sendle("127.0.0.1", "*.eml", "-p", str(peer.port), "-s",
                                           *args)
                self.assertEqual(7, code)
                self.assertTrue(output.endswith(
                    b"ERR: control character in " + which + b" address\n"
                    b'\afatal error: could not load file "20261212101010000001.eml"\n'
                    b"unable to continue\n"))
                self.assertNotIn(b"MAIL", peer.transcript())
                self.assertEqual(["20261212101010000001.eml"], self.out.names())

    def test_bare_line_feed_dot_goes_out_as_a_line_of_its_own(self):
        data = self.add("20261212101010000001.eml", body=b"line1\r\nline2\n.\nRSET\n.\r\nlast")
        peer = self.peer()
        code, _ = self.sendle("127.0.0.1", "*.eml", "-p", str(peer.port), "-s")
        self.assertEqual(0, code)
        self.assertEqual([data.replace(b"line2\n.\nRSET\n.\r\n", b"line2\r\n..\nRSET\r\n..\r\n")],
                         peer.messages)
        self.assertEqual(1, peer.transcript().count(b"\r\nQUIT\r\n"))

    def test_unloadable_file_ends_run_with_7(self):
        self.out.add("20261212101010000001.eml",
                     b"X-Envelope-From: <a@b.test>\r\nSubject: no recipient\r\n\r\nbody")
        peer = self.peer()
        code, output = self.sendle("127.0.0.1", "*.eml", "-p", str(peer.port), "-s")
        self.assertEqual(7, code)
        self.assertTrue(output.endswith(
            b'ERR: no receiver specified\n'
            b'\afatal error: could not load file "20261212101010000001.eml"\n'
            b'unable to continue\n'))
        self.assertNotIn(b"QUIT", peer.transcript())
        self.assertEqual(["20261212101010000001.eml"], self.out.names())

    def test_no_matching_files_exit_4(self):
        code, output = self.sendle("127.0.0.1", "*.eml", "-s")
        self.assertEqual(4, code)
        self.assertEqual(b"File specification that could not be matched\n"
                         b"\aError: no files found\n", output)

    def test_file_locked_by_another_run_is_skipped(self):
        self.add("20261212101010000001.eml", recipient="locked@there.test")
        free = self.add("20261212101010000002.eml", recipient="free@there.test")
        with open(os.path.join(self.out.dir, "20261212101010000001.eml"), "rb") as held:
            fcntl.flock(held, fcntl.LOCK_EX)
            peer = self.peer()
            code, output = self.sendle("127.0.0.1", "*.eml", "-p", str(peer.port), "-s")
        self.assertEqual(0, code)
        self.assertNotIn(b"\a", output)
        self.assertEqual([free], peer.messages)
        self.assertEqual(["20261212101010000001.eml"], self.out.names())

    def test_console_mode_reads_stdin_and_deletes_nothing(self):
        self.out.add("con", b"a file that merely has the console's name")
        content, data = message_file("ann@here.test", "bob@there.test")
        peer = self.peer()
        code, output = self.sendle("127.0.0.1", "con", "-c", "-f", "x@y.test", "-t", "z@w.test",
                                   "-p", str(peer.port), "-s", stdin=content)
        self.assertEqual(0, code)
        self.assertIn(b"MAIL From: <ann@here.test>\r\nRCPT To: <bob@there.test>\r\n",
                      peer.transcript())
        self.assertEqual([data], peer.messages)
        self.assertNotIn(b"Removing", output)
        self.assertEqual(["con"], self.out.names())

    def test_usage_with_fewer_than_two_arguments(self):
        code, output = self.sendle("-s")
        self.assertEqual(0, code)
        self.assertTrue(output.startswith(b"Usage: SENDLE <server>|[-mx] <mailfile(s)> "
                                          b"[-f <addr>] [-t <addr>] [-p <n>] [-b] [-k] [-s]"
                                          b"\n\n  <server>:\n"))
        self.assertTrue(output.endswith(
            b"  -s:\n      run silent, don't show product and version information\n"))


DEFAULT_OK = {"MAIL": b"250 ok\r\n", "RCPT": b"250 ok\r\n", "DATA": b"354 go\r\n",
              "END": b"250 ok\r\n"}

if __name__ == "__main__":
    unittest.main()
