// Starts nginx in the foreground with a minimal configuration of its own (no master process, every
// path in a scratch directory) and ends it by its process id.
#include "support/nginx_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>

namespace {

// An absolute path, since execl does not search PATH. Start checks it first, so a machine without
// nginx ends with Running() false.
const char kNginx[] = "/usr/sbin/nginx";

// A loopback port that had no listener a moment ago.
int FreePort() {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) return 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    int port = 0;
    // Binding to port 0 lets the system pick a free port, and getsockname writes the pick into a.
    // When either call fails the port stays 0, which Start refuses.
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &size) == 0)
        port = ntohs(a.sin_port);
    close(s);
    return port;
}

bool Accepts(int port) {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(port));
    const bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(s);
    return ok;
}

}  // namespace

NginxServer::NginxServer(const std::string& root) {
    // Another program may take the port between the probe and nginx's bind: a few tries.
    for (int attempt = 0; attempt < 5 && !Start(FreePort(), root); ++attempt) {}
}

// This runs before the dir member is destroyed, so nginx has ended by the time its files are
// removed.
NginxServer::~NginxServer() { Stop(); }

bool NginxServer::Start(int candidate, const std::string& root) {
    if (candidate == 0 || access(kNginx, X_OK) != 0) return false;
    const std::string d = dir.Path();
    std::ostringstream conf;
    // Without daemon and master process, the forked child is itself the one serving process, so
    // its id is enough to signal it and wait for it.
    conf << "daemon off; master_process off; worker_processes 1;\n"
         << "pid " << d << "/nginx.pid; error_log " << d << "/error.log;\n"
         << "events { worker_connections 64; }\n"
         << "http {\n"
         << "  log_format ranges '$http_range $status $body_bytes_sent';\n"
         << "  access_log " << d << "/access.log ranges;\n";
    // nginx creates these folders when it starts, and its built-in places may not be writable for
    // an ordinary user.
    for (const char* kind : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"})
        conf << "  " << kind << "_temp_path " << d << "/" << kind << ";\n";
    conf << "  types { audio/mpeg mp3 mp2 mp1; }\n"
         << "  server { listen 127.0.0.1:" << candidate << "; root " << root << "; }\n"
         << "}\n";
    WriteWholeFile(dir.File("nginx.conf"), conf.str());
    // The -e option covers messages nginx writes before it has read the error_log line of the
    // configuration.
    const std::string config = dir.File("nginx.conf"), prefix = d + "/", errors = dir.File("error.log");
    pid = fork();
    if (pid == 0) {
        execl(kNginx, kNginx, "-p", prefix.c_str(), "-c", config.c_str(), "-e", errors.c_str(),
              static_cast<char*>(nullptr));
        // Reached only when execl fails; the parent then sees the child end in the loop below.
        _exit(127);
    }
    if (pid < 0) return false;
    // 300 rounds with a 10 ms pause give nginx about three seconds to answer.
    for (int i = 0; i < 300; ++i) {
        // This call also reaps the child, so pid must be forgotten: the system may give the number
        // to another process, which Stop would then signal.
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            pid = -1;  // it stopped: the port was taken, say
            return false;
        }
        if (Accepts(candidate)) {
            port = candidate;
            return true;
        }
        usleep(10000);
    }
    Stop();
    return false;
}

void NginxServer::Stop() {
    // Guards the kill below, where -1 would address every process the user may signal.
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 200 && waitpid(pid, nullptr, WNOHANG) == 0; ++i) usleep(10000);
    // When the loop above has reaped the child, waitpid gives -1 here, not 0, and the forced end
    // is skipped.
    if (waitpid(pid, nullptr, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    pid = -1;
    port = 0;
}

std::string NginxServer::Url(const std::string& name) const {
    return "http://127.0.0.1:" + std::to_string(port) + "/" + name;
}

std::vector<NginxServer::Request> NginxServer::Requests(size_t expected) const {
    std::vector<Request> requests;
    // Each round reads the whole log again, hence the clear. With expected at 0 the first round is
    // enough; after the last one the caller gets whatever was logged.
    for (int i = 0; i < 200; ++i, usleep(10000)) {
        requests.clear();
        std::istringstream lines(ReadWholeFile(dir.File("access.log")));
        for (std::string line; std::getline(lines, line);) {
            // The Range value holds no space ("bytes=A-B"); "-" stands for none.
            std::istringstream fields(line);
            Request r;
            // A line "bytes=0-99 206 100" gives that range, status 206 and 100 bytes. A line
            // without all three fields is left out.
            if (fields >> r.range >> r.status >> r.bodyBytes) requests.push_back(r);
        }
        if (requests.size() >= expected) break;
    }
    return requests;
}
