// The compiler's emulated thread-local storage for the DLL, in place of the C runtime's: GCC on
// Windows keeps the C++ runtime's per-thread exception state in it. The runtime's own version
// keeps each thread's block in the POSIX-thread layer, which takes a TLS index at every load that
// it never gives back and a thread record with handles that no unload frees: a host that loads,
// decodes a file whose tag throws, and unloads on the same thread lost four handles a cycle, and
// its process ended after a thousand cycles when the indexes ran out. This one takes one TLS index
// per load and frees it, with every thread's blocks, at unload; a thread's blocks go when it
// ends. Linked straight into the DLL (never from the archive), so the runtime's is not.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/win32/windows_api.h"

namespace {

// The compiler's descriptor of one thread-local variable (libgcc's layout).
struct EmutlsObject {
    uintptr_t size;
    uintptr_t align;
    uintptr_t index;  // 1-based, 0 until the variable is first used
    void* initial;    // its initial bytes, or null for zeros
};

// A thread's blocks, by variable index, in the list of every thread's.
struct ThreadBlocks {
    ThreadBlocks* next;
    ThreadBlocks* previous;
    uintptr_t count;
    void** block;
};

DWORD slot = TLS_OUT_OF_INDEXES;
INIT_ONCE slotOnce = INIT_ONCE_STATIC_INIT;
SRWLOCK lock = SRWLOCK_INIT;  // the variables' numbering and the list
uintptr_t variables = 0;
ThreadBlocks* threads = nullptr;

BOOL CALLBACK TakeSlot(PINIT_ONCE, PVOID, PVOID*) {
    slot = TlsAlloc();
    return slot != TLS_OUT_OF_INDEXES;
}

void* Allocate(size_t bytes) {
    void* p = std::malloc(bytes);
    if (!p) std::abort();  // as the runtime's own does
    return p;
}

// A block with the start the variable's alignment asks for; the pointer to free sits before it.
void* NewBlock(const EmutlsObject* v) {
    const uintptr_t align = v->align > sizeof(void*) ? v->align : sizeof(void*);
    void* raw = Allocate(v->size + align + sizeof(void*));
    const uintptr_t start = (reinterpret_cast<uintptr_t>(raw) + sizeof(void*) + align - 1) & ~(align - 1);
    void* block = reinterpret_cast<void*>(start);
    static_cast<void**>(block)[-1] = raw;
    if (v->initial)
        std::memcpy(block, v->initial, v->size);
    else
        std::memset(block, 0, v->size);
    return block;
}

// The calling thread's blocks, made and listed at its first use.
ThreadBlocks* OwnBlocks() {
    auto* t = static_cast<ThreadBlocks*>(TlsGetValue(slot));
    if (t) return t;
    t = static_cast<ThreadBlocks*>(Allocate(sizeof(ThreadBlocks)));
    *t = ThreadBlocks{nullptr, nullptr, 0, nullptr};
    AcquireSRWLockExclusive(&lock);
    t->next = threads;
    if (threads) threads->previous = t;
    threads = t;
    ReleaseSRWLockExclusive(&lock);
    TlsSetValue(slot, t);
    return t;
}

// Unlisted by the caller.
void FreeBlocks(ThreadBlocks* t) {
    for (uintptr_t i = 0; i < t->count; ++i)
        if (t->block[i]) std::free(static_cast<void**>(t->block[i])[-1]);
    std::free(t->block);
    std::free(t);
}

void NTAPI ThreadHook(PVOID, DWORD reason, PVOID) {
    if (reason != DLL_THREAD_DETACH || slot == TLS_OUT_OF_INDEXES) return;
    auto* t = static_cast<ThreadBlocks*>(TlsGetValue(slot));
    if (!t) return;
    AcquireSRWLockExclusive(&lock);
    if (t->previous) t->previous->next = t->next;
    else threads = t->next;
    if (t->next) t->next->previous = t->previous;
    ReleaseSRWLockExclusive(&lock);
    FreeBlocks(t);
}

// At the unload, after every other clean-up of the DLL (the lowest priority runs last): every
// thread's blocks, also those of threads that live on and can no longer run the DLL's code.
__attribute__((destructor(101))) void ReleaseAtUnload() {
    while (ThreadBlocks* t = threads) {
        threads = t->next;
        FreeBlocks(t);
    }
    if (slot != TLS_OUT_OF_INDEXES) TlsFree(slot);
    slot = TLS_OUT_OF_INDEXES;
}

}  // namespace

// The loader calls it at every thread's end, among the DLL's TLS callbacks.
extern "C" __attribute__((section(".CRT$XLE"), used)) const PIMAGE_TLS_CALLBACK sonvaltrixEmutlsHook = ThreadHook;

extern "C" void __emutls_register_common(EmutlsObject* v, uintptr_t size, uintptr_t align, void* initial) {
    if (v->size < size) {
        v->size = size;
        v->initial = nullptr;
    }
    if (v->align < align) v->align = align;
    if (initial && size == v->size) v->initial = initial;
}

extern "C" void* __emutls_get_address(EmutlsObject* v) {
    uintptr_t index = __atomic_load_n(&v->index, __ATOMIC_ACQUIRE);
    if (index == 0) {
        AcquireSRWLockExclusive(&lock);
        index = v->index;
        if (index == 0) __atomic_store_n(&v->index, index = ++variables, __ATOMIC_RELEASE);
        ReleaseSRWLockExclusive(&lock);
    }
    if (!InitOnceExecuteOnce(&slotOnce, TakeSlot, nullptr, nullptr)) std::abort();
    ThreadBlocks* t = OwnBlocks();
    if (t->count < index) {
        const uintptr_t count = index + 8;
        auto* grown = static_cast<void**>(std::realloc(t->block, count * sizeof(void*)));
        if (!grown) std::abort();
        std::memset(grown + t->count, 0, (count - t->count) * sizeof(void*));
        t->block = grown;
        t->count = count;
    }
    void*& block = t->block[index - 1];
    if (!block) block = NewBlock(v);
    return block;
}
