/*
 * Starts a pyftpdlib server from an embedded script. The script is written into a fresh temporary
 * folder and run by python3 as a ChildProcess on a free loopback port. The script's positional
 * arguments are root, port, user, password, rate and cut. The constructor waits up to ten seconds
 * for the port to accept. If the server does not come up, it is stopped, its folder is removed and
 * its log goes into the thrown error.
 */
#include "tests/support/FtpServer.h"

#include <unistd.h>

#include <stdexcept>

namespace korvel::test {

namespace {

// The rate sets both the read and the write limit of a throttled data handler. The cut wraps
// FileProducer.more to count bytes per transfer and return nothing past the cut. Sendfile is
// turned off so that files go through that producer. A value of 0 leaves either feature off.
constexpr const char* kScript = R"(import sys
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer
root, port, user, password, rate = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4], int(sys.argv[5])
cut = int(sys.argv[6])
if cut > 0:
    # Every file ends after `cut` bytes, while its listed size stays whole.
    import pyftpdlib.handlers as handlers
    whole = handlers.FileProducer.more
    def more(self):
        sent = getattr(self, "cut_sent", 0)
        data = whole(self)[:max(cut - sent, 0)]
        self.cut_sent = sent + len(data)
        return data
    handlers.FileProducer.more = more
authorizer = DummyAuthorizer()
authorizer.add_user(user, password, root, perm="elr")
handler = FTPHandler
handler.authorizer = authorizer
handler.permit_foreign_addresses = False
handler.auth_failed_timeout = 0.1
# Active mode only: a client that asks for passive mode fails.
handler.proto_cmds = {k: v for k, v in FTPHandler.proto_cmds.items() if k not in ("PASV", "EPSV")}
if cut > 0:
    handler.use_sendfile = False  # the file goes through FileProducer
if rate > 0:
    throttled = ThrottledDTPHandler
    throttled.read_limit = rate
    throttled.write_limit = rate
    handler.dtp_handler = throttled
FTPServer(("127.0.0.1", port), handler).serve_forever()
)";

// The system's Python, which carries pyftpdlib; a python3 earlier on PATH
// (a version manager's) may not.
std::string Python() {
    // A python3 found first on PATH is used only when /usr/bin/python3 is not executable.
    return ::access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : FindProgram("python3");
}

}  // namespace

FtpServer::FtpServer(std::string root, std::string user, std::string password, int bytesPerSecond,
                     std::size_t cutAfterBytes) {
    const std::string python = Python();
    if (python.empty()) {
        throw std::runtime_error("python3 is not installed");
    }
    folder_ = MakeTempDir("korvel-ftpd");
    WriteFile(folder_ + "/server.py", kScript);
    port_ = FreeLoopbackPort();
    process_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{python, folder_ + "/server.py", root, std::to_string(port_), user,
                                 password, std::to_string(bytesPerSecond),
                                 std::to_string(cutAfterBytes)},
        folder_ + "/server.log");
    if (!WaitForPort(port_, std::chrono::seconds(10))) {
        // The log is read first because RemoveTree deletes it along with the folder.
        const std::string log = Log();
        process_.reset();
        RemoveTree(folder_);
        throw std::runtime_error("the FTP server did not start: " + log);
    }
}

// The process is stopped before its folder, script and log are removed.
FtpServer::~FtpServer() {
    process_.reset();
    RemoveTree(folder_);
}

std::string FtpServer::Log() const {
    return ReadFile(folder_ + "/server.log");
}

}  // namespace korvel::test
