// The compiler's emulated thread-local storage for the DLL, in place of the C runtime's: GCC on
// Windows keeps the C++ runtime's per-thread exception state in it. The runtime's own version
// keeps each thread's block in the POSIX-thread layer, which takes a TLS index at every load that
// it never gives back and a thread record with handles that no unload frees: a host that loads,
// decodes a file whose tag throws, and unloads on the same thread lost four handles a cycle, and
// its process ended after a thousand cycles when the indexes ran out. This one takes one TLS index
// per load and frees it, with the unloading thread's blocks, at unload; a thread's blocks go when
// it ends. Linked straight into the DLL (never from the archive), so the runtime's is not.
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

// A thread's blocks, by variable index.
struct ThreadBlocks {
    uintptr_t count;
    void* block[1];
};

DWORD slot = TLS_OUT_OF_INDEXES;
INIT_ONCE slotOnce = INIT_ONCE_STATIC_INIT;
SRWLOCK numbering = SRWLOCK_INIT;
uintptr_t variables = 0;

BOOL CALLBACK TakeSlot(PINIT_ONCE, PVOID, PVOID*) {
    slot = TlsAlloc();
    return slot != TLS_OUT_OF_INDEXES;
}

// A block with the start the variable's alignment asks for; the pointer to free sits before it.
void* NewBlock(const EmutlsObject* v) {
    const uintptr_t align = v->align > sizeof(void*) ? v->align : sizeof(void*);
    void* raw = std::malloc(v->size + align + sizeof(void*));
    if (!raw) std::abort();  // as the runtime's own does
    const uintptr_t start = (reinterpret_cast<uintptr_t>(raw) + sizeof(void*) + align - 1) & ~(align - 1);
    void* block = reinterpret_cast<void*>(start);
    static_cast<void**>(block)[-1] = raw;
    if (v->initial)
        std::memcpy(block, v->initial, v->size);
    else
        std::memset(block, 0, v->size);
    return block;
}

void FreeThreadBlocks() {
    if (slot == TLS_OUT_OF_INDEXES) return;
    auto* blocks = static_cast<ThreadBlocks*>(TlsGetValue(slot));
    if (!blocks) return;
    for (uintptr_t i = 0; i < blocks->count; ++i)
        if (blocks->block[i]) std::free(static_cast<void**>(blocks->block[i])[-1]);
    std::free(blocks);
    TlsSetValue(slot, nullptr);
}

void NTAPI ThreadHook(PVOID, DWORD reason, PVOID) {
    if (reason == DLL_THREAD_DETACH) FreeThreadBlocks();
}

// At the unload, after every other clean-up of the DLL (the lowest priority runs last).
__attribute__((destructor(101))) void ReleaseAtUnload() {
    FreeThreadBlocks();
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
        AcquireSRWLockExclusive(&numbering);
        index = v->index;
        if (index == 0) __atomic_store_n(&v->index, index = ++variables, __ATOMIC_RELEASE);
        ReleaseSRWLockExclusive(&numbering);
    }
    if (!InitOnceExecuteOnce(&slotOnce, TakeSlot, nullptr, nullptr)) std::abort();
    auto* blocks = static_cast<ThreadBlocks*>(TlsGetValue(slot));
    if (!blocks || blocks->count < index) {
        const uintptr_t had = blocks ? blocks->count : 0, count = index + 8;
        auto* grown = static_cast<ThreadBlocks*>(std::realloc(blocks, sizeof(ThreadBlocks) + count * sizeof(void*)));
        if (!grown) std::abort();
        std::memset(grown->block + had, 0, (count - had) * sizeof(void*));
        grown->count = count;
        TlsSetValue(slot, blocks = grown);
    }
    void*& block = blocks->block[index - 1];
    if (!block) block = NewBlock(v);
    return block;
}
