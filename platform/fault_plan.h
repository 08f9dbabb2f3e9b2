// Injected failures of the file calls, for tests. The tests' build of ReadFile, WriteFile,
// SetFilePointer and SetEndOfFile (SONVALTRIX_FAULT_PLAN) asks here before each call acts; the
// module's and the host program's build asks nothing. Platform-independent.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/win32_types.h"

namespace platform {

enum class FaultCall { kRead, kWrite, kSetEndOfFile, kSeek };
constexpr int kFaultCallKinds = 4;

enum class FaultMode {
    kOnce,        // the chosen call fails, later ones work
    kFromThenOn,  // the chosen call and every later one of that kind fail
    kShort,       // the chosen read or write moves half its bytes and reports success
};

// Fails the nth call (counted from 1) of one kind on the calling thread; nth 0 fails nothing
// and only counts. Calls on the spared handles (logs on another disk) neither count nor fail.
struct FaultPlan {
    FaultCall call = FaultCall::kWrite;
    uint64_t nth = 0;
    FaultMode mode = FaultMode::kOnce;
    std::vector<HANDLE> spared;
};

// Starts the plan and sets every count to 0.
void ArmFaultPlan(const FaultPlan& plan);
void DisarmFaultPlan();
// Calls of that kind since the plan was armed (also those that failed), until the next arming.
uint64_t FaultCallsSeen(FaultCall call);

// What the implementation of a call does under the plan.
enum class FaultVerdict { kProceed, kFail, kShort };
// The last error an injected failure sets: a device error of that kind.
DWORD FaultError(FaultCall call);

// Test hook: on the calling thread, WriteFile writes only this many more bytes and then
// fails with ERROR_DISK_FULL, as a full disk does. A negative count turns it off. Writes to
// `spared` (a log on another disk) neither count nor fail.
void FailWritesAfter(int64_t bytes, HANDLE spared = nullptr);
#ifdef SONVALTRIX_FAULT_PLAN
FaultVerdict CheckFault(FaultCall call, HANDLE h);
// How many of size bytes the disk-full budget lets a WriteFile on h write...
DWORD WriteAllowance(HANDLE h, DWORD size);
// ... and what it then did write.
void ChargeWrite(HANDLE h, DWORD written);
#else
// Without the plan every call proceeds whole, and these fold away.
namespace {
inline FaultVerdict CheckFault(FaultCall, HANDLE) { return FaultVerdict::kProceed; }
inline DWORD WriteAllowance(HANDLE, DWORD size) { return size; }
inline void ChargeWrite(HANDLE, DWORD) {}
}  // namespace
#endif

}  // namespace platform
