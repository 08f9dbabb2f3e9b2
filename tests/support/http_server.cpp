// Starts the loopback test server with a pipe on its standard input (closing it ends the
// server) and reads its ports from the first line it prints.
#include "support/http_server.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

namespace {

const char kScript[] = SONVALTRIX_SOURCE_DIR "/tests/common/net/http_test_server.py";

}  // namespace

TestHttpServer::TestHttpServer(const std::string& root) {
    int toServer[2], fromServer[2];
    // Close-on-exec, so that no other child keeps this server's input open.
    if (pipe2(toServer, O_CLOEXEC) != 0) return;
    if (pipe2(fromServer, O_CLOEXEC) != 0) {
        ::close(toServer[0]);
        ::close(toServer[1]);
        return;
    }
    const std::string log = dir.File("requests.log");
    pid = fork();
    if (pid == 0) {
        dup2(toServer[0], 0);
        dup2(fromServer[1], 1);
        execl(SONVALTRIX_PYTHON, SONVALTRIX_PYTHON, kScript, "--log", log.c_str(), "--root", root.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    ::close(toServer[0]);
    ::close(fromServer[1]);
    input = toServer[1];
    FILE* out = fdopen(fromServer[0], "r");
    if (pid > 0 && out && std::fscanf(out, "%d %d %d %d", &port, &closedPort, &deafPort, &fullPort) != 4) port = 0;
    if (out) std::fclose(out);
}

TestHttpServer::~TestHttpServer() {
    if (input >= 0) ::close(input);
    if (pid > 0) {
        // It ends when its input closes; a server stuck in a handler is ended by force.
        for (int i = 0; i < 100 && waitpid(pid, nullptr, WNOHANG) == 0; ++i) usleep(20000);
        if (waitpid(pid, nullptr, WNOHANG) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
}

std::string TestHttpServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port) + path;
}

std::vector<std::string> TestHttpServer::Requests() const {
    std::vector<std::string> heads;
    const std::string all = ReadWholeFile(dir.File("requests.log"));
    size_t from = 0;
    for (size_t end; (end = all.find('\0', from)) != std::string::npos; from = end + 1)
        heads.push_back(all.substr(from, end - from));
    return heads;
}

std::string ServerPattern(size_t n) {
    std::string bytes(n, '\0');
    for (size_t i = 0; i < n; ++i) bytes[i] = char((i * 7 + i / 251) & 0xFF);
    return bytes;
}
