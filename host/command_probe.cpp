// "probe": creates and destroys a decoder.
#include <cstdio>

#include "host/session.h"

int CommandProbe(HostSession& session) {
    void* decoder = session.module.Create(&session.logs);
    if (!decoder) {
        std::fprintf(stderr, "Create failed\n");
        return 1;
    }
    session.module.Destroy(decoder);
    std::puts("created and destroyed a decoder");
    return 0;
}
