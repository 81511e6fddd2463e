#!/usr/bin/python3
"""A real FTP server on 127.0.0.1 for the update tests and the benchmark
(pyftpdlib), with the faults a test asks for. Prints "PORT <n>" once it
listens, then serves until killed. Commands it receives go to --log, the
password replaced by "****"."""
import argparse
import os
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import DTPHandler, FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer

p = argparse.ArgumentParser()
p.add_argument("--root", required=True)
p.add_argument("--user", default="silvar-user")
p.add_argument("--password", default="secret")
p.add_argument("--log")
p.add_argument("--greeting-421", action="store_true")
p.add_argument("--fail-cwd", action="append", default=[], help="path answered with 550")
p.add_argument("--fail-retr", action="append", default=[], help="file answered with 550")
p.add_argument("--stall-retr", action="append", default=[], help="file whose RETR gets no answer")
p.add_argument("--drop-retr", action="append", default=[],
               help="NAME:BYTES: close the session after sending BYTES of NAME")
p.add_argument("--listing", action="append", default=[],
               help="FOLDER:FILE: LIST of FOLDER (relative to the root) sends FILE as it is")
p.add_argument("--throttle", type=int, default=0, help="bytes per second of each download")
p.add_argument("--size", action="append", default=[],
               help="NAME:N: SIZE of NAME is answered with N, whatever the file holds")
p.add_argument("--grow-retr", action="append", default=[],
               help="NAME:BYTES: RETR of NAME first adds BYTES to the file (it grows after "
                    "its listing and SIZE)")
p.add_argument("--bad-end-retr", action="append", default=[],
               help="NAME: RETR of NAME sends the whole file, then ends with 451, not 226")
args = p.parse_args()

root = os.path.realpath(args.root)
listings = dict(x.split(":", 1) for x in args.listing)
drops = {n: int(b) for n, b in (x.rsplit(":", 1) for x in args.drop_retr)}
sizes = {n: int(b) for n, b in (x.rsplit(":", 1) for x in args.size)}
grows = {n: int(b) for n, b in (x.rsplit(":", 1) for x in args.grow_retr)}
log = open(args.log, "a", buffering=1) if args.log else None

dtp_base = ThrottledDTPHandler if args.throttle else DTPHandler


class DroppingDTP(dtp_base):
    limit = None

    def send(self, data):
        if self.limit is not None and self.tot_bytes_sent + len(data) > self.limit:
            data = data[: max(0, self.limit - self.tot_bytes_sent)]
            if data:
                DTPHandler.send(self, data)
            cmd = self.cmd_channel
            self.close()
            cmd.close()
            return len(data)
        return super().send(data)


if args.throttle:
    DroppingDTP.write_limit = args.throttle


class Handler(FTPHandler):
    dtp_handler = DroppingDTP
    permit_foreign_addresses = True
    use_sendfile = not drops and not args.throttle
    banner = "Silvar test server ready."
    auth_failed_timeout = 0.1

    def handle(self):
        if args.greeting_421:
            self.respond("421 Service not available, closing control connection.")
            self.close_when_done()
            return
        super().handle()

    bad_end = False

    def pre_process_command(self, line, cmd, arg):
        if log:
            log.write(("PASS ****" if cmd == "PASS" else line) + "\n")
        DroppingDTP.limit = None
        return super().pre_process_command(line, cmd, arg)

    def respond(self, resp, logfun=None):
        if self.bad_end and resp.startswith("226"):
            self.bad_end = False
            resp = "451 Transfer failed for this test."
        if logfun is None:
            return super().respond(resp)
        return super().respond(resp, logfun=logfun)

    def ftp_SIZE(self, path):
        name = os.path.basename(path)
        if name in sizes:
            self.respond("213 %d" % sizes[name])
            return
        return super().ftp_SIZE(path)

    def _relative(self, path):
        return os.path.relpath(path, root).replace(os.sep, "/")

    def ftp_CWD(self, path):
        if self._relative(path) in args.fail_cwd:
            self.respond("550 Folder is closed for this test.")
            return
        return super().ftp_CWD(path)

    def ftp_LIST(self, path):
        rel = self._relative(path)
        if rel in listings:
            with open(listings[rel], "rb") as f:
                self.push_dtp_data(f.read(), cmd="LIST")
            return path
        return super().ftp_LIST(path)

    def ftp_RETR(self, file):
        name = os.path.basename(file)
        if name in args.fail_retr:
            self.respond("550 File is closed for this test.")
            return
        if name in args.stall_retr:
            return  # never answers
        if name in drops:
            DroppingDTP.limit = drops[name]
        if name in grows:
            with open(file, "ab") as f:
                f.write(b"g" * grows[name])
        self.bad_end = name in args.bad_end_retr
        return super().ftp_RETR(file)


authorizer = DummyAuthorizer()
authorizer.add_user(args.user, args.password, root, perm="elr")
Handler.authorizer = authorizer
Handler.passive_ports = None
server = FTPServer(("127.0.0.1", 0), Handler)
print("PORT", server.socket.getsockname()[1], flush=True)
try:
    server.serve_forever(handle_exit=False)
except KeyboardInterrupt:
    pass
