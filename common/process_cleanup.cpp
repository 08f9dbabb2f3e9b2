// Registration list of process clean-ups, run last-registered first.
#include "common/process_cleanup.h"

#include <vector>

namespace {

std::vector<ProcessCleanup>& Cleanups() {
    static std::vector<ProcessCleanup>* list = new std::vector<ProcessCleanup>;  // outlives every clean-up
    return *list;
}

}  // namespace

void RegisterProcessCleanup(ProcessCleanup cleanup) { Cleanups().push_back(cleanup); }

void RunProcessCleanups() {
    auto& list = Cleanups();
    while (!list.empty()) {
        ProcessCleanup cleanup = list.back();
        list.pop_back();
        cleanup();
    }
}
