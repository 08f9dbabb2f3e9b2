// nginx from Debian serving one directory on a loopback port for the length of a test, with its
// stock handling of byte ranges (206 answers without Accept-Ranges, 416 past the end).
#pragma once

#include <string>
#include <vector>

#include "support/temp_dir.h"

class NginxServer {
public:
    explicit NginxServer(const std::string& root);
    ~NginxServer();
    NginxServer(const NginxServer&) = delete;
    NginxServer& operator=(const NginxServer&) = delete;

    bool Running() const { return port != 0; }
    // "http://127.0.0.1:PORT/" followed by name.
    std::string Url(const std::string& name) const;

    // One answered request as the access log has it.
    struct Request {
        std::string range;  // the Range header, "-" without one
        int status = 0;
        long long bodyBytes = 0;
    };
    // The requests answered so far, oldest first. nginx logs a request once its answer has gone
    // out: this waits up to two seconds for at least `expected` of them.
    std::vector<Request> Requests(size_t expected = 0) const;

private:
    TempDir dir;
    int pid = -1;
    int port = 0;

    bool Start(int candidate, const std::string& root);
    void Stop();
};
