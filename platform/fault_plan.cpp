// The fault plan and the disk-full budget: thread-local state that the tests' file calls consult.
#include "platform/fault_plan.h"

#include <algorithm>

namespace platform {
namespace {

// Decides whether a file call on the current thread is to fail, by two independent means: an armed
// plan that counts calls by kind and picks among them, and a byte budget that imitates a full
// disk. All of this state is thread-local, so one thread's plan does not touch another's calls. A
// write asks WriteAllowance first and reports to ChargeWrite afterwards, since only the charge
// lowers the budget.
struct ArmedPlan {
    bool armed = false;
    FaultPlan plan;
    uint64_t seen[kFaultCallKinds] = {};
};

thread_local ArmedPlan current;
thread_local int64_t writeBudget = -1;
thread_local HANDLE budgetSpared = nullptr;

bool Spared(HANDLE h) { return std::find(current.plan.spared.begin(), current.plan.spared.end(), h) != current.plan.spared.end(); }

}  // namespace

void ArmFaultPlan(const FaultPlan& plan) {
    current = ArmedPlan{};
    current.armed = true;
    current.plan = plan;
}

void DisarmFaultPlan() {
    // The counts in seen stay, so they can still be read after disarming.
    current.armed = false;
    current.plan = FaultPlan{};
}

uint64_t FaultCallsSeen(FaultCall call) { return current.seen[int(call)]; }

FaultVerdict CheckFault(FaultCall call, HANDLE h) {
    if (!current.armed || Spared(h)) return FaultVerdict::kProceed;
    // Counted before the plan's kind is compared, so calls of the other kinds are tallied too.
    const uint64_t n = ++current.seen[int(call)];
    const FaultPlan& plan = current.plan;
    if (plan.call != call || plan.nth == 0) return FaultVerdict::kProceed;
    const bool hit = plan.mode == FaultMode::kFromThenOn ? n >= plan.nth : n == plan.nth;
    if (!hit) return FaultVerdict::kProceed;
    // Seeks and SetEndOfFile have no bytes to halve, so kShort makes them fail.
    const bool canShorten = call == FaultCall::kRead || call == FaultCall::kWrite;
    return plan.mode == FaultMode::kShort && canShorten ? FaultVerdict::kShort : FaultVerdict::kFail;
}

DWORD FaultError(FaultCall call) {
    switch (call) {
        case FaultCall::kRead: return ERROR_READ_FAULT;
        case FaultCall::kSeek: return ERROR_SEEK;
        default: return ERROR_WRITE_FAULT;
    }
}

void FailWritesAfter(int64_t bytes, HANDLE spared) {
    writeBudget = bytes < 0 ? -1 : bytes;
    budgetSpared = spared;
}

DWORD WriteAllowance(HANDLE h, DWORD size) {
    // With a budget of 10, a write of 8 passes whole and its charge leaves 2; the next write of 8
    // is allowed 2, later ones 0. Charging more than was allowed would make the budget negative,
    // which means off.
    if (writeBudget < 0 || h == budgetSpared || writeBudget >= int64_t(size)) return size;
    return DWORD(writeBudget);
}

void ChargeWrite(HANDLE h, DWORD written) {
    if (writeBudget >= 0 && h != budgetSpared) writeBudget -= written;
}

}  // namespace platform
