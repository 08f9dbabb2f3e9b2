// The loopback test HTTP server (tests/common/net/http_test_server.py) run for the length of a test.
#pragma once

#include <string>
#include <vector>

#include "support/temp_dir.h"

class TestHttpServer {
public:
    // Serves files from root; ends with this object (or on its own after two minutes).
    explicit TestHttpServer(const std::string& root = SONVALTRIX_FIXTURES);
    ~TestHttpServer();
    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;

    bool Running() const { return port != 0; }
    int Port() const { return port; }
    // A loopback port with no listener.
    int ClosedPort() const { return closedPort; }
    // A loopback port that accepts connections and never reads from them.
    int DeafPort() const { return deafPort; }
    // A loopback port whose listen queue is full: a connect gets no answer.
    int FullPort() const { return fullPort; }
    // "http://127.0.0.1:PORT" followed by path.
    std::string Url(const std::string& path) const;
    // The request heads received so far, oldest first.
    std::vector<std::string> Requests() const;

private:
    TempDir dir;
    int pid = -1;
    int input = -1;
    int port = 0, closedPort = 0, deafPort = 0, fullPort = 0;
};

// The test pattern the server sends for "patternN": n bytes.
std::string ServerPattern(size_t n);
