# A pyftpdlib server for the transfer tests, run as
#   /usr/bin/python3 ftp_server.py ROOT PORT USER PASSWORD [--no-mlst] [--hostile] [--no-rename]
#                                  [--drop-after N | --stall-after N] [--breaks K]
# --no-mlst: FEAT offers no MLST and MLSD is unknown, so clients take the plain name listing.
# --hostile: every folder listing also names "../x.dxf", "a/b.dxf" and "..", the way a broken or
#            malicious server might.
# --no-rename: RNFR is refused (the user may not rename).
# --drop-after N: an upload's data connection is closed after N bytes, with "426" on the control
#            connection; the N bytes stay in the file, as when a line breaks.
# --stall-after N: after N bytes the data connection is no longer read and the server says nothing
#            more, while the control connection stays open: a data path that died silently.
# --breaks K: only the first K uploads break that way (default 1); later ones go through.
import os
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import DTPHandler, FTPHandler
from pyftpdlib.servers import FTPServer

root, port, user, password = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
args = sys.argv[5:]
flags = set(args)


def value(flag, default):
    return int(args[args.index(flag) + 1]) if flag in args else default


DROP_AFTER = value("--drop-after", -1)
STALL_AFTER = value("--stall-after", -1)
breaks_left = [value("--breaks", 1)]


class BreakingDTP(DTPHandler):
    def __init__(self, sock, cmd_channel):
        DTPHandler.__init__(self, sock, cmd_channel)
        self.breaks = None   # decided when the first bytes of an upload arrive

    def handle_read(self):
        limit = DROP_AFTER if DROP_AFTER >= 0 else STALL_AFTER
        if self.breaks is None:
            self.breaks = limit >= 0 and breaks_left[0] > 0
            if self.breaks:
                breaks_left[0] -= 1
        if not self.breaks:
            return DTPHandler.handle_read(self)
        chunk = self.recv(self.ac_in_buffer_size)
        if not chunk:
            self.transfer_finished = True
            return
        room = max(0, limit - self.tot_bytes_received)
        self.tot_bytes_received += len(chunk)
        self.file_obj.write(chunk[:room])
        if self.tot_bytes_received < limit:
            return
        self.file_obj.flush()
        if DROP_AFTER >= 0:
            self._resp = ("426 Connection closed; transfer aborted.", lambda *a, **k: None)
            self.close()
        else:
            self.del_channel()   # nothing more is read, nothing more is said

    handle_read_event = handle_read   # the base class binds its own reader under this name

    def handle_timeout(self):
        if not (self.breaks and STALL_AFTER >= 0):
            DTPHandler.handle_timeout(self)

HOSTILE = ["../x.dxf", "a/b.dxf", ".."]


class Handler(FTPHandler):
    def ftp_NLST(self, path):
        if "--hostile" not in flags or not self.fs.isdir(path):
            return FTPHandler.ftp_NLST(self, path)
        names = sorted(self.fs.listdir(path)) + HOSTILE
        self.push_dtp_data(("\r\n".join(names) + "\r\n").encode("utf8"), cmd="NLST")
        return path

    def ftp_MLSD(self, path):
        if "--hostile" not in flags or not self.fs.isdir(path):
            return FTPHandler.ftp_MLSD(self, path)
        lines = []
        for name in sorted(self.fs.listdir(path)):
            kind = "dir" if self.fs.isdir(os.path.join(path, name)) else "file"
            lines.append("type=%s;perm=el; %s" % (kind, name))
        lines += ["type=dir;perm=el; %s" % n for n in HOSTILE]
        self.push_dtp_data(("\r\n".join(lines) + "\r\n").encode("utf8"), cmd="MLSD")
        return path


if "--no-mlst" in flags:
    Handler.proto_cmds = {k: v for k, v in FTPHandler.proto_cmds.items() if k not in ("MLST", "MLSD")}

authorizer = DummyAuthorizer()
authorizer.add_user(user, password, root, perm="elradmwMT" if "--no-rename" in flags else "elradfmwMT")
Handler.authorizer = authorizer
if DROP_AFTER >= 0 or STALL_AFTER >= 0:
    Handler.dtp_handler = BreakingDTP
Handler.passive_ports = None
server = FTPServer(("127.0.0.1", port), Handler)
server.serve_forever()
