#!/usr/bin/python3
"""Local servers for the update tests, on loopback and a free port.

  update_servers.py http ROOT [--drop NAME] [--slow NAME]
  update_servers.py ftp ROOT USER PASSWORD
  update_servers.py https ROOT CERT KEY
  update_servers.py socks5 USER PASSWORD

Prints "PORT <n>" once listening. --drop sends half of the file NAME and then
closes the connection; --slow sends NAME in small pieces with pauses.
"""
import functools
import http.server
import os
import select
import socket
import socketserver
import struct
import sys
import threading
import time


def announce(port):
    print("PORT %d" % port, flush=True)


def run_http(root, drop, slow, tls=None):
    class Handler(http.server.SimpleHTTPRequestHandler):
        def log_message(self, *args):
            pass

        def do_GET(self):
            name = os.path.basename(self.path.split("?")[0])
            if name in (drop, slow):
                path = self.translate_path(self.path)
                if not os.path.isfile(path):
                    return self.send_error(404)
                data = open(path, "rb").read()
                self.send_response(200)
                self.send_header("Content-Type", "application/octet-stream")
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                if name == drop:
                    self.wfile.write(data[: len(data) // 2])
                    self.wfile.flush()
                    self.connection.shutdown(socket.SHUT_RDWR)
                    self.close_connection = True
                    return
                for i in range(0, len(data), 1024):
                    self.wfile.write(data[i:i + 1024])
                    self.wfile.flush()
                    time.sleep(0.05)
                return
            return super().do_GET()

    handler = functools.partial(Handler, directory=root)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    if tls:
        import ssl
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(tls[0], tls[1])
        server.socket = context.wrap_socket(server.socket, server_side=True)
    announce(server.server_address[1])
    server.serve_forever()


def run_ftp(root, user, password):
    from pyftpdlib.authorizers import DummyAuthorizer
    from pyftpdlib.handlers import FTPHandler
    from pyftpdlib.servers import FTPServer
    import logging
    logging.disable(logging.CRITICAL)
    authorizer = DummyAuthorizer()
    authorizer.add_user(user, password, root, perm="elr")
    handler = FTPHandler
    handler.authorizer = authorizer
    handler.masquerade_address = "127.0.0.1"
    server = FTPServer(("127.0.0.1", 0), handler)
    announce(server.socket.getsockname()[1])
    server.serve_forever()


def run_socks5(user, password):
    log = open(os.environ.get("SOCKS_LOG", os.devnull), "a", buffering=1)

    class Handler(socketserver.BaseRequestHandler):
        def handle(self):
            c = self.request
            head = c.recv(2)
            methods = c.recv(head[1])
            if 2 not in methods:
                c.sendall(b"\x05\xff")
                return
            c.sendall(b"\x05\x02")
            ver = c.recv(1)
            u = c.recv(c.recv(1)[0]).decode()
            p = c.recv(c.recv(1)[0]).decode()
            if (u, p) != (user, password):
                c.sendall(b"\x01\x01")
                return
            c.sendall(b"\x01\x00")
            req = c.recv(4)
            if req[3] == 1:
                host = socket.inet_ntoa(c.recv(4))
            elif req[3] == 3:
                host = c.recv(c.recv(1)[0]).decode()
            else:
                return
            port = struct.unpack(">H", c.recv(2))[0]
            log.write("CONNECT %s:%d\n" % (host, port))
            try:
                r = socket.create_connection((host, port))
            except OSError:
                c.sendall(b"\x05\x05\x00\x01\x00\x00\x00\x00\x00\x00")
                return
            c.sendall(b"\x05\x00\x00\x01\x00\x00\x00\x00\x00\x00")
            socks = [c, r]
            while True:
                ready, _, _ = select.select(socks, [], [], 30)
                if not ready:
                    break
                for s in ready:
                    data = s.recv(65536)
                    if not data:
                        r.close()
                        return
                    (r if s is c else c).sendall(data)

    class Server(socketserver.ThreadingTCPServer):
        daemon_threads = True
        allow_reuse_address = True

    server = Server(("127.0.0.1", 0), Handler)
    announce(server.server_address[1])
    server.serve_forever()


def main():
    mode = sys.argv[1]
    if mode == "http":
        args = sys.argv[3:]
        drop = args[args.index("--drop") + 1] if "--drop" in args else None
        slow = args[args.index("--slow") + 1] if "--slow" in args else None
        run_http(sys.argv[2], drop, slow)
    elif mode == "https":
        run_http(sys.argv[2], None, None, (sys.argv[3], sys.argv[4]))
    elif mode == "ftp":
        run_ftp(sys.argv[2], sys.argv[3], sys.argv[4])
    elif mode == "socks5":
        run_socks5(sys.argv[2], sys.argv[3])


if __name__ == "__main__":
    main()
