#!/usr/bin/env python3
"""Script TCP and HTTP objects against real peers: a Python line server and client, and a Python
HTTP server with plain, chunked and broken responses.

Usage: tcpObjectTest.py <path to kavrel>
"""
import http.server
import socket
import sys
import threading
import time
import unittest

from programSupport import finish, free_port, start_script

KAVREL = None
# Seconds: every wait is bounded, generously for the sanitizer build on a loaded machine. The
# scripts quit by themselves should an exchange stall, before the test stops waiting.
TIMEOUT = 120


def script_lines(out, prefix):
    return [line[len(prefix):] for line in out.splitlines() if line.startswith(prefix)]


class LineServer:
    """Accepts one connection on a free port and runs `talk(connection)` on it in a thread."""

    def __init__(self, talk):
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(1)
        self.listener.settimeout(TIMEOUT)
        self.port = self.listener.getsockname()[1]
        self.result = {}
        self.thread = threading.Thread(target=self.run, args=(talk,), daemon=True)
        self.thread.start()

    def run(self, talk):
        try:
            conn, _ = self.listener.accept()
            conn.settimeout(TIMEOUT)
            with conn:
                talk(conn, self.result)
        except OSError as error:
            self.result["error"] = repr(error)
        finally:
            self.listener.close()

    def join(self):
        self.thread.join(TIMEOUT)


def read_lines(conn, count):
    data = b""
    while data.count(b"\n") < count:
        chunk = conn.recv(4096)
        if not chunk:
            break
        data += chunk
    return data


CLIENT_SCRIPT = """
function Client::onConnected(%this) { echo("event connected"); %this.send("from script\\n", "second ", "line\\n"); }
function Client::onLine(%this, %line) { echo("line [" @ %line @ "]"); }
function Client::onDisconnect(%this) { echo("event disconnected"); quit(); }
function Client::onConnectFailed(%this) { echo("event connect failed"); quit(); }
new TCPObject(Client);
Client.connect("127.0.0.1:@PORT@");
schedule(100000, 0, quit);
"""


class TcpObjectTest(unittest.TestCase):
    def test_lines_both_ways_with_a_line_split_across_reads(self):
        def talk(conn, result):
            result["received"] = read_lines(conn, 2)
            # A first line with CR LF and the start of the second, then its end and a partial line.
            conn.sendall(b"hello\r\nwor")
            threading.Event().wait(0.3)
            conn.sendall(b"ld\nlast without end")
            threading.Event().wait(0.3)

        server = LineServer(talk)
        proc, folder = start_script(KAVREL, CLIENT_SCRIPT.replace("@PORT@", str(server.port)))
        out = finish(proc, folder, TIMEOUT)
        server.join()
        self.assertEqual(server.result.get("received"), b"from script\nsecond line\n", out)
        self.assertEqual(script_lines(out, "line "), ["[hello]", "[world]", "[last without end]"], out)
        events = [l for l in out.splitlines() if l.startswith(("event ", "line "))]
        self.assertEqual(events[-1], "event disconnected", out)
        self.assertEqual(events[0], "event connected", out)

    def test_an_endless_line_is_refused_and_the_connection_closed(self):
        def talk(conn, result):
            read_lines(conn, 2)
            try:
                conn.sendall(b"short\n" + b"x" * 70000)
                # The program closes: reading ends with end of file (or a reset).
                while conn.recv(4096):
                    pass
                result["closed"] = True
            except OSError:
                result["closed"] = True

        server = LineServer(talk)
        proc, folder = start_script(KAVREL, CLIENT_SCRIPT.replace("@PORT@", str(server.port)))
        out = finish(proc, folder, TIMEOUT)
        server.join()
        self.assertTrue(server.result.get("closed"), out)
        self.assertEqual(script_lines(out, "line "), ["[short]"], out)
        self.assertIn("a line is longer than the limit; closing the connection.", out)
        self.assertIn("event disconnected", out)

    def test_connect_to_a_closed_port_fails(self):
        port = free_port()
        proc, folder = start_script(KAVREL, CLIENT_SCRIPT.replace("@PORT@", str(port)))
        out = finish(proc, folder, TIMEOUT)
        self.assertIn("event connect failed", out)

    def test_an_empty_host_and_a_port_past_65535_are_told_as_failures(self):
        # Each object hears how its connect failed: the look-up of an empty host fails; a port that
        # does not fit in 16 bits fails the connect, for a TCP object as for an HTTP request.
        script = """
$left = 5;
function failed(%name, %how) { echo(%name @ " " @ %how); $left = $left - 1; if ($left == 0) quit(); }
function TCPObject::onDNSFailed(%this) { failed(%this.getName(), "dns failed"); }
function TCPObject::onConnectFailed(%this) { failed(%this.getName(), "connect failed"); }
function TCPObject::onConnected(%this) { failed(%this.getName(), "connected"); }
function HTTPObject::onDNSFailed(%this) { failed(%this.getName(), "dns failed"); }
function HTTPObject::onConnectFailed(%this) { failed(%this.getName(), "connect failed"); }
function HTTPObject::onConnected(%this) { failed(%this.getName(), "connected"); }
new TCPObject(NoHost);
NoHost.connect(":80");
new TCPObject(NoHostIp);
NoHostIp.connect("IP::80");
new TCPObject(FarPort);
FarPort.connect("127.0.0.1:70000");
new TCPObject(FarNamedPort);
FarNamedPort.connect("localhost:99999");
new HTTPObject(FarRequest);
FarRequest.get("127.0.0.1:65536", "/");
schedule(100000, 0, quit);
"""
        proc, folder = start_script(KAVREL, script)
        out = finish(proc, folder, TIMEOUT)
        heard = sorted(line for line in out.splitlines() if line.endswith((" failed", " connected")))
        self.assertEqual(heard, ["FarNamedPort connect failed", "FarPort connect failed", "FarRequest connect failed",
                                 "NoHost dns failed", "NoHostIp dns failed"], out)

    def test_listen_accept_and_answer_a_client(self):
        port = free_port()
        script = """
function Server::onConnectRequest(%this, %address, %tag)
{
   echo("request from " @ getSubStr(%address, 0, 13));
   new TCPObject(Peer, %tag);
}
function Peer::onLine(%this, %line) { echo("peer line [" @ %line @ "]"); %this.send("pong " @ %line @ "\\n"); }
function Peer::onDisconnect(%this) { echo("peer gone"); Server.disconnect(); quit(); }
new TCPObject(Server);
Server.listen(@PORT@);
echo("listening");
schedule(100000, 0, quit);
""".replace("@PORT@", str(port))
        proc, folder = start_script(KAVREL, script)
        replies = b""
        try:
            # Until the program listens: its start-up takes seconds in a loaded sanitizer build.
            sock = None
            deadline = time.time() + TIMEOUT
            while sock is None and time.time() < deadline and proc.poll() is None:
                try:
                    sock = socket.create_connection(("127.0.0.1", port), timeout=TIMEOUT)
                except OSError:
                    threading.Event().wait(0.1)
            self.assertIsNotNone(sock, "the script did not listen")
            with sock:
                sock.sendall(b"ping\r\nsecond\n")
                replies = read_lines(sock, 2)
        finally:
            out = finish(proc, folder, TIMEOUT)
        self.assertEqual(replies, b"pong ping\npong second\n", out)
        self.assertIn("request from IP:127.0.0.1", out)
        self.assertEqual(script_lines(out, "peer line "), ["[ping]", "[second]"], out)
        self.assertIn("peer gone", out)


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    requests = []

    def log_message(self, *args):
        pass

    def do_GET(self):
        Handler.requests.append((self.requestline, self.headers.get("Host"), self.headers.get("Connection")))
        if self.path.startswith("/plain"):
            body = b"first\r\nsecond\nthird"
            self.send_response(200)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
        elif self.path.startswith("/chunked"):
            self.send_response(200)
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            # "beta gamma" spans two chunks; a chunk extension; bytes after the last chunk are dropped.
            for chunk in (b"alpha\nbeta ", b"gamma\ndel", b"ta\n"):
                self.wfile.write(b"%x;ext=1\r\n%s\r\n" % (len(chunk), chunk))
                self.wfile.flush()
            self.wfile.write(b"0\r\n\r\nafter the end\n")
        elif self.path.startswith("/badchunk"):
            self.send_response(200)
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            self.wfile.write(b"zzzzzz\r\nnever\r\n")  # past the chunk size limit
        else:
            self.send_response(404)
            self.send_header("Content-Length", "0")
            self.end_headers()
        self.close_connection = True

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        data = self.rfile.read(length)
        Handler.requests.append((self.requestline, self.headers.get("Host"), data.decode()))
        body = b"got " + data + b"\n"
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
        self.close_connection = True


class HttpObjectTest(unittest.TestCase):
    def test_plain_chunked_posted_and_broken_responses(self):
        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        port = server.server_address[1]
        thread = threading.Thread(target=server.serve_forever, daemon=True)
        thread.start()
        script = """
$left = 4;
function HTTPObject::onLine(%this, %line) { echo(%this.getName() @ " line [" @ %line @ "]"); }
function HTTPObject::onDNSResolved(%this) { echo(%this.getName() @ " resolved"); }
function HTTPObject::onDisconnect(%this) { echo(%this.getName() @ " done"); $left = $left - 1; if ($left == 0) quit(); }
new HTTPObject(Plain);
Plain.get("127.0.0.1:@PORT@", "/plain", "a b&c");
new HTTPObject(Chunked);
Chunked.get("localhost:@PORT@", "/chunked");
new HTTPObject(Posted);
Posted.post("127.0.0.1:@PORT@", "/form", "", "x=1&y=2");
new HTTPObject(Bad);
Bad.get("127.0.0.1:@PORT@", "/badchunk");
schedule(100000, 0, quit);
""".replace("@PORT@", str(port))
        try:
            proc, folder = start_script(KAVREL, script)
            out = finish(proc, folder, TIMEOUT)
        finally:
            server.shutdown()
            server.server_close()
        self.assertEqual(script_lines(out, "Plain line "), ["[first]", "[second]", "[third]"], out)
        self.assertEqual(script_lines(out, "Chunked line "), ["[alpha]", "[beta gamma]", "[delta]"], out)
        self.assertEqual(script_lines(out, "Posted line "), ["[got x=1&y=2]"], out)
        self.assertEqual(script_lines(out, "Bad line "), [], out)
        self.assertIn("bad chunk size in the response; closing the connection.", out)
        self.assertIn("Chunked resolved", out)
        for name in ("Plain", "Chunked", "Posted", "Bad"):
            self.assertIn(name + " done", out)

        host = "127.0.0.1:%d" % port
        requests = sorted(Handler.requests)
        self.assertIn(("GET /plain?a%20b%26c HTTP/1.1", host, "close"), requests)
        self.assertIn(("GET /chunked HTTP/1.1", "localhost:%d" % port, "close"), requests)
        self.assertIn(("POST /form HTTP/1.1", host, "x=1&y=2"), requests)


if __name__ == "__main__":
    KAVREL = sys.argv[1]
    unittest.main(argv=[sys.argv[0]], verbosity=2)
