# A pyftpdlib server for the download tests, run as
#   /usr/bin/python3 ftp_server.py ROOT PORT USER PASSWORD [--no-mlst] [--hostile]
# --no-mlst: FEAT offers no MLST and MLSD is unknown, so clients take the plain name listing.
# --hostile: every folder listing also names "../x.dxf", "a/b.dxf" and "..", the way a broken or
#            malicious server might.
import os
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

root, port, user, password = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
flags = set(sys.argv[5:])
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
authorizer.add_user(user, password, root, perm="elradfmwMT")
Handler.authorizer = authorizer
Handler.passive_ports = None
server = FTPServer(("127.0.0.1", port), Handler)
server.serve_forever()
