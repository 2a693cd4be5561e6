#!/usr/bin/env python3
"""The demo's join dialog between real processes: a dedicated server on a free port and the demo's
window (offscreen), driven by script calls on the dialog's controls, joins it over loopback; and, on
a bridge between network namespaces, the dialog's LAN query lists a server that the list then joins.
Two clients on one machine join side by side as the README says, and a refusal reads as a sentence.

Usage: joinDlgTest.py <path to kavrel> <game folder> [unittest arguments]
"""
import os
import queue
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

from programSupport import PATIENT_NETWORK, Lan, copy_game, lan_refusal

KAVREL = None
GAME_DIR = None
# Seconds: every wait is bounded, generously for the sanitizer build on a loaded machine.
TIMEOUT = 120


class Program:
    """A kavrel process whose console lines arrive on a queue, so every wait is bounded."""

    def __init__(self, args, cwd, prefix=(), as_a_player_starts_it=False):
        env = dict(os.environ, SDL_VIDEODRIVER="offscreen", KAVREL_ALLOW_INSTANCES="1", CI="true")
        env.pop("DISPLAY", None)
        if as_a_player_starts_it:
            env.pop("KAVREL_ALLOW_INSTANCES")
        self.proc = subprocess.Popen(list(prefix) + [KAVREL] + args, cwd=cwd, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.STDOUT, text=True, env=env)
        self.lines = queue.Queue()
        self.seen = []
        threading.Thread(target=self.read, daemon=True).start()
        self.send(PATIENT_NETWORK)
        if "-dedicated" not in args:
            # A window drew a frame on every pass of its loop, a millisecond apart, while the test
            # waits on a server, a query or a join: one at most every 100 ms is plenty, as no picture
            # is looked at.
            self.send("$pref::timeManagerProcessInterval = 100;")

    def read(self):
        for line in self.proc.stdout:
            self.lines.put(line.rstrip("\n"))
        self.lines.put(None)

    def wait_for(self, marker, timeout=TIMEOUT):
        """The first line from now on that holds `marker`, the console's echo of a command ("% ...")
        aside; None when it does not come in time."""
        deadline = time.time() + timeout
        while time.time() < deadline:
            try:
                line = self.lines.get(timeout=0.2)
            except queue.Empty:
                continue
            if line is None:
                return None
            self.seen.append(line)
            if marker in line and not line.startswith("% "):
                return line
        return None

    def send(self, text):
        self.proc.stdin.write(text + "\n")
        self.proc.stdin.flush()

    def output(self):
        return "\n".join(self.seen)

    def stop(self):
        if self.proc.poll() is None:
            try:
                self.send("quit();")
                self.proc.wait(timeout=TIMEOUT)
            except (OSError, subprocess.TimeoutExpired):
                self.proc.kill()
                self.proc.wait()
        self.proc.stdout.close()
        self.proc.stdin.close()


# Addresses that cannot be joined, and why: no such host, and ports that are none.
NO_HOST = "no computer of that name or address was found."
NO_PORT = "the port after the colon is not a number from 1 to 65535."
UNJOINABLE = (("nosuchhost.invalid", NO_HOST), ("IP:nosuchhost.invalid:28000", NO_HOST),
              ("127.0.0.1:70000", NO_PORT), ("IP:127.0.0.1:abc", NO_PORT), ("IP:127.0.0.1:0x10", NO_PORT),
              ("IP:127.0.0.1:0", NO_PORT), ("IP:127.0.0.1:", NO_PORT))


class DialogCase(unittest.TestCase):
    """Programs in a copy of the demo of the test's own, ended after it."""

    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.game = os.path.join(self.folder.name, "game")
        copy_game(GAME_DIR, self.game)
        self.programs = []

    def tearDown(self):
        for program in self.programs:
            program.stop()
        self.folder.cleanup()

    def start(self, args, prefix=(), as_a_player_starts_it=False):
        program = Program(args, self.game, prefix, as_a_player_starts_it)
        self.programs.append(program)
        return program

    def start_server(self, args):
        """A dedicated demo server on any free port, ready; the program and its port."""
        server = self.start(["-dedicated", "-port", "0"] + args + ["-console"])
        line = server.wait_for("UDP initialized on port ")
        self.assertIsNotNone(line, server.output())
        self.assertIsNotNone(server.wait_for("Dedicated server ready."), server.output())
        return server, int(line.rsplit(" ", 1)[1])

    def start_client(self):
        client = self.start(["-console"])
        self.assertIsNotNone(client.wait_for("Running; evaluate quit(); to end."), client.output())
        return client


class JoinDialogTest(DialogCase):
    def test_dialog_joins_the_server_typed_or_chosen_from_the_list(self):
        server, port = self.start_server([])
        client = self.start_client()
        client.send('StartJoinButton.performClick(); echo("dialog awake " @ JoinDlg.isAwake());')
        self.assertIsNotNone(client.wait_for("dialog awake 1"), client.output())

        # A chosen row puts its address into the field.
        client.send('JoinServerList.clear(); JoinServerList.addRow(7, "Far" TAB "1/8" TAB "12" TAB "IP:10.1.2.3:28001");'
                    'JoinServerList.setSelectedRow(0); echo("field " @ JoinAddress.getText());')
        self.assertIsNotNone(client.wait_for("field IP:10.1.2.3:28001"), client.output())

        client.send('JoinAddress.setText("IP:127.0.0.1:%d"); JoinButton.performClick();' % port)
        self.assertIsNotNone(client.wait_for("Connected to the server."), client.output())
        self.assertIsNotNone(server.wait_for("connected from"), server.output())
        # The dialog ran without script errors (an unknown method or object shows up here).
        self.assertNotRegex(client.output(), r"[Uu]nknown command|[Uu]nable to find|[Ss]yntax error")

    def test_joined_the_screen_names_the_server_and_disconnect_returns_to_the_start_screen(self):
        server, port = self.start_server([])
        client = self.start_client()
        address = "IP:127.0.0.1:%d" % port
        state = ('echo("state " @ isObject(ServerConnection) @ " " @ ServerBar.isVisible() @ " " @ ChatHud.isVisible()'
                 ' @ " " @ JoinDlg.isAwake() @ " [" @ ServerBarText.getValue() @ "]");')
        for leave in ("DisconnectButton.performClick();", "escapeFromKey(1);"):
            client.send('openJoinDlg(); JoinAddress.setText("%s"); JoinButton.performClick();' % address)
            self.assertIsNotNone(client.wait_for("Connected to the server."), client.output())
            self.assertIsNotNone(server.wait_for("connected from"), server.output())
            client.send(state)
            self.assertEqual(client.wait_for("state "), "state 1 1 1 0 [Connected to %s]" % address, client.output())

            client.send(leave)
            self.assertIsNotNone(client.wait_for("Disconnected from the server."), client.output())
            self.assertIsNotNone(server.wait_for("dropped"), server.output())
            client.send(state)
            self.assertEqual(client.wait_for("state "), "state 0 0 0 0 []", client.output())
        # Still running, on the start screen.
        client.send('echo("content " @ (Canvas.getContent() == StartScreen.getId()));')
        self.assertIsNotNone(client.wait_for("content 1"), client.output())
        self.assertNotRegex(client.output(), r"[Uu]nknown command|[Uu]nable to find|[Ss]yntax error")

    def test_a_join_that_cannot_start_says_why_and_leaves_no_connection(self):
        client = self.start_client()
        for address, reason in UNJOINABLE:
            with self.subTest(address):
                client.send('openJoinDlg(); JoinAddress.setText("%s"); JoinButton.performClick();'
                            'echo("unjoinable " @ isObject(ServerConnection) @ JoinDlg.isAwake() @ " " @ JoinStatus.text);'
                            % address)
                self.assertEqual(client.wait_for("unjoinable "), "unjoinable 01 Cannot join %s: %s" % (address, reason),
                                 client.output())

    def test_a_connect_option_that_cannot_join_says_why_and_a_windowless_one_ends_with_a_failure(self):
        # With the window: the start screen says why, and the program goes on.
        for address, reason in (UNJOINABLE[0], UNJOINABLE[3]):
            with self.subTest(address):
                client = self.start(["-connect", address, "-console"])
                self.assertIsNotNone(client.wait_for("Running; evaluate quit(); to end."), client.output())
                client.send('echo("start notice " @ isObject(ServerConnection) @ " " @ StartNotice.text);')
                self.assertEqual(client.wait_for("start notice "),
                                 "start notice 0 Cannot join %s: %s" % (address, reason), client.output())
        # Without one, and with -shot: the reason, and the end with status 1.
        env = dict(os.environ, SDL_VIDEODRIVER="dummy", KAVREL_ALLOW_INSTANCES="1", CI="true")
        env.pop("DISPLAY", None)
        cases = [(env, address, "Cannot join %s: %s" % (address, reason), []) for address, reason in UNJOINABLE]
        cases += [(env, address, "Cannot join %s: %s" % (address, reason), ["-shot", "never.png"])
                  for address, reason in (UNJOINABLE[0], UNJOINABLE[2])]
        # A player without a display, who names no video driver: the window the program then draws
        # offscreen is seen by nobody, and its start screen would wait there for ever. A mistyped
        # address, and one whose port never answers.
        no_display = dict(os.environ, KAVREL_ALLOW_INSTANCES="1", CI="true")
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"):
            no_display.pop(name, None)
        silent = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.addCleanup(silent.close)
        silent.bind(("127.0.0.1", 0))
        silent_address = "IP:127.0.0.1:%d" % silent.getsockname()[1]
        cases += [(no_display, UNJOINABLE[0][0], "Cannot join %s: %s" % UNJOINABLE[0], []),
                  (no_display, UNJOINABLE[3][0], "Cannot join %s: %s" % UNJOINABLE[3], []),
                  (no_display, silent_address, "The server did not answer.", [])]
        for run_env, address, sentence, extra in cases:
            shown = "no display" if run_env is no_display else "no window"
            with self.subTest(address=address, extra=extra, video=shown):
                result = subprocess.run([KAVREL, "-connect", address] + extra, cwd=self.game, env=run_env,
                                        capture_output=True, text=True, timeout=TIMEOUT)
                self.assertEqual(result.returncode, 1, result.stdout[-3000:] + result.stderr)
                self.assertIn(sentence, result.stdout.splitlines())
                if run_env is no_display:
                    # The window did open, offscreen: the end is not for want of one.
                    self.assertIn("Setting screen mode to 800x600", result.stdout)
        self.assertFalse(os.path.exists(os.path.join(self.game, "screenshots", "never.png")))

    def test_the_port_field_is_checked_before_the_query(self):
        client = self.start_client()
        for text in ("", "0", "65536", "28x", "-5"):
            client.send('openJoinDlg(); JoinPort.setText("%s"); JoinRefreshButton.performClick();'
                        'echo("port status " @ JoinStatus.text);' % text)
            self.assertEqual(client.wait_for("port status "), "port status The LAN port is a number from 1 to 65535.",
                             client.output())

    def test_the_password_typed_joins_a_server_that_asks_for_one(self):
        server, port = self.start_server(["-password", "swordfish"])
        client = self.start_client()
        # A wrong one: the dialog shows the refusal and the program goes on.
        client.send('openJoinDlg(); JoinAddress.setText("IP:127.0.0.1:%d"); JoinPassword.setText("guess");'
                    'JoinButton.performClick();' % port)
        wrong = "The server refused the password: join again with the server's password."
        self.assertIsNotNone(client.wait_for(wrong), client.output())
        client.send('echo("after refusal " @ JoinDlg.isAwake() @ " " @ JoinStatus.text);')
        self.assertIsNotNone(client.wait_for("after refusal 1 " + wrong), client.output())

        client.send('JoinPassword.setText("swordfish");'
                    'JoinButton.performClick(); echo("password field [" @ JoinPassword.getText() @ "]");')
        self.assertIsNotNone(client.wait_for("Connected to the server."), client.output())
        self.assertIsNotNone(server.wait_for("connected from"), server.output())
        # Used once and gone from the field.
        self.assertIn("password field []", client.output())

    def test_every_refusal_code_reads_as_a_sentence(self):
        client = self.start_client()
        codes = ("CHR_PASSWORD", "CHR_GAME", "CHR_PROTOCOL_LESS", "CHR_PROTOCOL_GREATER", "CHR_PROTOCOL",
                 "CHR_INVALID", "CR_INVALID_ARGS")
        for code in codes:
            client.send('echo("refusal %s " @ refusalText("%s"));' % (code, code))
            text = client.wait_for("refusal %s " % code)[len("refusal %s " % code):]
            with self.subTest(code=code):
                self.assertNotRegex(text, r"CH?R_")
                self.assertRegex(text, r"^[A-Z].{20,}\.$")
        # A server script's own reason is passed on as it came.
        client.send('echo("refusal own " @ refusalText("The server is full."));')
        self.assertEqual(client.wait_for("refusal own "),
                         "refusal own The server refused the connection: The server is full.", client.output())

    def test_a_long_reason_wraps_between_the_password_and_the_port_without_markup(self):
        server, port = self.start_server([])
        client = self.start_client()
        client.send('openJoinDlg(); JoinAddress.setText("IP:127.0.0.1:%d"); JoinButton.performClick();' % port)
        self.assertIsNotNone(client.wait_for("Connected to the server."), client.output())
        # The host lets the player go with a long reason, markup in it shown as it stands.
        reason = ("The host ended this game to load the valley again with new ground, <font:DejaVu Sans:40>and asks "
                  "every player to join once more in a minute or two, once the valley has been lit.")
        server.send('ClientGroup.getObject(0).delete("%s");' % reason)
        self.assertIsNotNone(client.wait_for("The server ended the connection: "), client.output())
        client.send('echo("status [" @ JoinStatus.text @ "] " @ JoinDlg.isAwake() SPC JoinStatus.getGlobalPosition() SPC '
                    'JoinStatus.getExtent() SPC JoinFrame.getGlobalPosition() SPC JoinFrame.getExtent() SPC '
                    'JoinPassword.getGlobalPosition() SPC JoinPort.getGlobalPosition());')
        line = client.wait_for("status [")
        self.assertIsNotNone(line, client.output())
        text, numbers = line[len("status ["):].split("] ")
        self.assertEqual(text, "The server ended the connection: " + reason)
        awake, x, y, w, h, fx, fy, fw, fh, _, password_y, _, port_y = (int(v) for v in numbers.split())
        self.assertEqual(awake, 1)
        # More than one line of the status's font, between the password field and the port field, inside the
        # dialog's frame: no 40-point line.
        self.assertGreater(h, 24)
        self.assertTrue(password_y + 24 <= y and y + h <= port_y, line)
        self.assertTrue(fx <= x and x + w <= fx + fw and fy <= y and y + h <= fy + fh, line)
        client.send('screenShot("screenshots/joinStatus.png", "PNG");')
        if os.environ.get("KAVREL_KEEP_SHOTS"):
            shot = os.path.join(self.game, "screenshots", "joinStatus.png")
            deadline = time.time() + 30
            while not os.path.exists(shot) and time.time() < deadline:
                time.sleep(0.2)
            time.sleep(0.5)
            shutil.copy(shot, os.environ["KAVREL_KEEP_SHOTS"])

    def test_a_second_client_joins_beside_the_first_on_one_machine(self):
        # As the README's hosting section has it: a server, then the client's command twice, started
        # as a player starts them (without the environment that lets tests run copies side by side).
        server, port = self.start_server([])
        clients = [self.start(["-connect", "IP:127.0.0.1:%d" % port, "-console"], as_a_player_starts_it=True)
                   for _ in range(2)]
        for client in clients:
            self.assertIsNotNone(client.wait_for("Connected to the server."), client.output())
        self.assertIsNotNone(server.wait_for("connected from"), server.output())
        self.assertIsNotNone(server.wait_for("connected from"), server.output())
        for client in clients:
            client.send('echo("window " @ isObject(Canvas) @ isObject(ServerConnection));')
        for client in clients:
            self.assertIsNotNone(client.wait_for("window 11"), client.output())
            self.assertNotIn("single-instance lock", client.output())

    def test_join_with_an_empty_address_does_not_connect(self):
        client = self.start_client()
        client.send('openJoinDlg(); JoinAddress.setText(""); JoinButton.performClick();'
                    'echo("connection " @ isObject(ServerConnection));')
        self.assertIsNotNone(client.wait_for("connection 0"), client.output())
        self.assertNotIn("Joining", client.output())
        # Escape closes the dialog; the program goes on.
        client.send('escapeFromKey(1); echo("after escape " @ JoinDlg.isAwake());')
        self.assertIsNotNone(client.wait_for("after escape 0"), client.output())


# The query waits 800 ms for the answers to its one broadcast: a server starved of the CPU by tests
# running beside it answers too late, so these run alone (joinDialogLan).
class LanJoinDialogTest(DialogCase):
    def lan(self):
        refusal = lan_refusal()
        if refusal:
            self.skipTest(refusal)
        lan = Lan(2)
        # After tearDown, which ends the programs on it.
        self.addCleanup(lan.close)
        return lan

    def wait_for_query(self, client, wanted=None):
        """The join status once the dialog's query is done. Until it reads `wanted` when that is
        given, the query is asked again a few times, as a player asks again: a server starved of the
        CPU may answer after the query's 800 ms, and a late answer is none."""
        deadline = time.time() + TIMEOUT
        asked = 1
        while time.time() < deadline:
            client.send('echo("join status " @ JoinStatus.text);')
            line = client.wait_for("join status ", timeout=5)
            if line is not None and "found" in line:
                if wanted is None or line == wanted or asked == 10:
                    return line
                client.send("JoinRefreshButton.performClick();")
                asked += 1
            time.sleep(0.5)
        return None

    def rows(self, client):
        """The list's rows, each as its fields."""
        client.send('for ($r = 0; $r < JoinServerList.rowCount(); $r++) '
                    'echo("row " @ strreplace(JoinServerList.getRowText($r), "\\t", " | "));'
                    'echo("rows done");')
        self.assertIsNotNone(client.wait_for("rows done"), client.output())
        return [line[len("row "):].split(" | ") for line in client.seen if line.startswith("row ")]

    def test_the_port_field_finds_a_server_on_another_port_and_the_row_shows_it(self):
        lan = self.lan()
        # A server as a player starts it, on a port of its own and named by nobody.
        server = self.start(["-dedicated", "-port", "28123", "-console"], lan.prefix(1))
        self.assertIsNotNone(server.wait_for("Dedicated server ready."), server.output())
        server.send('$Pref::Server::MaxPlayers = 6; echo("server set");')
        self.assertIsNotNone(server.wait_for("server set"), server.output())

        client = self.start(["-console"], lan.prefix(2))
        self.assertIsNotNone(client.wait_for("Running; evaluate quit(); to end."), client.output())
        # The default port finds nothing; the port typed does.
        client.send("openJoinDlg();")
        self.assertEqual(self.wait_for_query(client), "join status No servers found.", client.output())
        client.send('JoinPort.setText("28123"); JoinRefreshButton.performClick();')
        found = "join status One server found."
        self.assertEqual(self.wait_for_query(client, found), found, client.output())
        self.assertIn("LAN server ping: IP:Broadcast:28123...", client.output())

        address = "IP:%s:28123" % Lan.address(1)
        rows = self.rows(client)
        self.assertEqual(len(rows), 1, client.output())
        name, players, ping, listed = rows[0]
        self.assertEqual((name, players, listed), ("Kavrel Demo Server", "0/6", address))
        self.assertRegex(ping, r"^\d+$")
        # Every field has a column of its own under a head, so that the address shows too.
        client.send('echo("columns " @ getWordCount(JoinServerList.columns) @ " [" @ JoinHeadName.getValue() @ "|" @ '
                    'JoinHeadPlayers.getValue() @ "|" @ JoinHeadPing.getValue() @ "|" @ JoinHeadAddress.getValue() @ "]");')
        self.assertEqual(client.wait_for("columns "), "columns 4 [Server|Players|Ping ms|Address]", client.output())

        # Joined from the row, the screen names the server.
        client.send("JoinServerList.setSelectedRow(0); JoinButton.performClick();")
        self.assertIsNotNone(client.wait_for("Connected to the server."), client.output())
        client.send('echo("bar [" @ ServerBarText.getValue() @ "]");')
        self.assertEqual(client.wait_for("bar "), "bar [Connected to Kavrel Demo Server (%s)]" % address,
                         client.output())

    def test_lan_query_lists_the_server_and_the_list_joins_it(self):
        lan = self.lan()

        # On the port the dialog asks on by default.
        server = self.start(["-dedicated", "-console"], lan.prefix(1))
        self.assertIsNotNone(server.wait_for("UDP initialized on port 28000"), server.output())
        self.assertIsNotNone(server.wait_for("Dedicated server ready."), server.output())
        server.send('$Pref::Server::Name = "Lakeside"; $Pref::Server::Info = "Two flags, no rules";'
                    '$Pref::Server::MaxPlayers = 6; echo("server named");')
        self.assertIsNotNone(server.wait_for("server named"), server.output())

        client = self.start(["-console"], lan.prefix(2))
        self.assertIsNotNone(client.wait_for("Running; evaluate quit(); to end."), client.output())
        client.send('StartJoinButton.performClick(); echo("dialog awake " @ JoinDlg.isAwake());')
        self.assertIsNotNone(client.wait_for("dialog awake 1"), client.output())

        # Opening the dialog started the query; its status line ends in "found" when it is done.
        found = "join status One server found."
        self.assertEqual(self.wait_for_query(client, found), found, client.output())
        self.assertIn("LAN server ping: IP:Broadcast:28000...", client.output())

        address = "IP:%s:28000" % Lan.address(1)
        # The console shows a tab as "^": the row's fields come one by one.
        fields = " @ \" | \" @ ".join("getField(JoinServerList.getRowText(0), %d)" % i for i in range(4))
        client.send('echo("rows " @ JoinServerList.rowCount() @ " | " @ %s);'
                    'setServerInfo(0); echo("info " @ $ServerInfo::Info);' % fields)
        line = client.wait_for("rows ")
        self.assertIsNotNone(line, client.output())
        count, name, players, ping, listed = line[len("rows "):].split(" | ")
        self.assertEqual((count, name, players, listed), ("1", "Lakeside", "0/6", address))
        self.assertRegex(ping, r"^\d+$")
        self.assertEqual(client.wait_for("info "), "info Two flags, no rules", client.output())

        # The listed server, chosen and joined.
        client.send('JoinAddress.setText(""); JoinServerList.setSelectedRow(0); echo("field " @ JoinAddress.getText());')
        self.assertEqual(client.wait_for("field "), "field " + address, client.output())
        client.send("JoinButton.performClick();")
        self.assertIsNotNone(client.wait_for("Connected to the server."), client.output())
        self.assertIsNotNone(server.wait_for("connected from IP:%s:" % Lan.address(2)), server.output())
        self.assertNotRegex(client.output(), r"[Uu]nknown command|[Uu]nable to find|[Ss]yntax error")


    def test_a_game_with_a_player_in_it_lists_its_count_and_ping_and_its_players_chat(self):
        refusal = lan_refusal()
        if refusal:
            self.skipTest(refusal)
        lan = Lan(3)
        self.addCleanup(lan.close)
        server = self.start(["-dedicated", "-console"], lan.prefix(1))
        self.assertIsNotNone(server.wait_for("Dedicated server ready."), server.output())
        address = "IP:%s:28000" % Lan.address(1)

        # The first player joins from the dialog's list; the second's list then counts one player.
        players = []
        for host, count in ((2, "0/16"), (3, "1/16")):
            client = self.start(["-console"], lan.prefix(host))
            self.assertIsNotNone(client.wait_for("Running; evaluate quit(); to end."), client.output())
            client.send("openJoinDlg();")
            found = "join status One server found."
            self.assertEqual(self.wait_for_query(client, found), found, client.output())
            rows = self.rows(client)
            self.assertEqual(len(rows), 1, client.output())
            name, listed_players, ping, listed = rows[0]
            self.assertEqual((name, listed_players, listed), ("Kavrel Demo Server", count, address), client.output())
            self.assertRegex(ping, r"^\d+$")
            self.assertLess(int(ping), 1000)
            client.send("JoinServerList.setSelectedRow(0); JoinButton.performClick();")
            self.assertIsNotNone(client.wait_for("Connected to the server."), client.output())
            players.append(client)
        first, second = players
        self.assertIsNotNone(first.wait_for("Chat: Player 2 joined the game."), first.output())

        # Typed into the chat entry (the chat key opens it) and sent: each sees the other's line.
        for sender, receiver, text, line in ((first, second, "hello from one", "Player 1: hello from one"),
                                             (second, first, "and back from two", "Player 2: and back from two")):
            sender.send('openChatEntry(1); echo("entry " @ ChatEntry.isVisible()); ChatEntry.setText("%s");'
                        "ChatEntry.send();" % text)
            self.assertIsNotNone(sender.wait_for("entry 1"), sender.output())
            self.assertIsNotNone(receiver.wait_for("Chat: " + line), receiver.output())
            receiver.send('echo("last line " @ ChatMessages.getLineText(ChatMessages.getNumLines() - 1));')
            self.assertEqual(receiver.wait_for("last line "), "last line " + line, receiver.output())
        for client in players:
            self.assertNotRegex(client.output(), r"[Uu]nknown command|[Uu]nable to find|[Ss]yntax error")


if __name__ == "__main__":
    KAVREL = sys.argv[1]
    GAME_DIR = sys.argv[2]
    unittest.main(argv=sys.argv[:1] + sys.argv[3:], verbosity=2)
