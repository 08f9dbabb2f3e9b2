/* A long-running host in plain C, on Linux and on Windows: it loads the module, decodes a file (its
   tags, properties and PCM) and a copy of it behind an ID3v2 tag whose frame runs past the tag
   (the module's tag reader throws inside, a path its C++ runtime keeps per-thread state for),
   fails to open an http:// URL on a name, unloads the module and checks that it is no longer
   mapped; first on its main thread, then CYCLES times on a fresh thread each that must end by
   itself. It prints what the cycles left behind (memory, open handles) and fails when memory grew
   by more than MAX_KB or a handle stayed open.
     unload_cycles MODULE FILE CYCLES MAX_KB */
#ifndef _WIN32
#define _GNU_SOURCE /* pthread_timedjoin_np */
#endif
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "module_records.h"

#ifdef _WIN32
#include <windows.h>
#include <psapi.h>
#else
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <malloc.h>
#include <pthread.h>
#include <time.h>
#include <unistd.h>
#endif

enum { kPathUnits = 4096 };
static char16_t modulePath[kPathUnits], filePath[kPathUnits], damagedPath[kPathUnits];
static const char* moduleArg;

static void widen(const char* text, char16_t* out) {
#ifdef _WIN32
    if (!MultiByteToWideChar(CP_UTF8, 0, text, -1, (LPWSTR)out, kPathUnits)) out[0] = 0;
#else
    /* The test's paths are ASCII. */
    size_t i = 0;
    for (; text[i] && i + 1 < kPathUnits; ++i) out[i] = (unsigned char)text[i];
    out[i] = 0;
#endif
}

/* The process ends now: a thread that never ended may keep an orderly exit from finishing. */
static void fail_now(const char* what) {
    fprintf(stderr, "FAIL: %s\n", what);
    fflush(stderr);
#ifdef _WIN32
    TerminateProcess(GetCurrentProcess(), 1);
#endif
    _exit(1);
}

#ifdef _WIN32
static void* load(void) { return LoadLibraryW((LPCWSTR)modulePath); }
static void* symbol(void* m, const char* name) { return (void*)GetProcAddress((HMODULE)m, name); }
static void unload(void* m) { FreeLibrary((HMODULE)m); }
static int mapped(void) { return GetModuleHandleW((LPCWSTR)modulePath) != NULL; }
static void* null_log(void) {
    return CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING, 0, NULL);
}
static void close_log(void* h) { CloseHandle(h); }
/* The committed memory (Wine reports no private bytes). */
static long long memory_kb(void) {
    PROCESS_MEMORY_COUNTERS c;
    memset(&c, 0, sizeof c);
    if (!K32GetProcessMemoryInfo(GetCurrentProcess(), &c, sizeof c)) return -1;
    return (long long)(c.PagefileUsage / 1024);
}
/* Wine answers 0 for the handle count: then the system's handle table is counted. */
typedef struct {
    ULONG ownerPid;
    BYTE type, flags;
    USHORT value;
    PVOID object;
    ACCESS_MASK access;
} HandleEntry;
typedef struct {
    ULONG count;
    HandleEntry entries[1];
} HandleTable;
typedef LONG(NTAPI* QuerySystemFn)(ULONG, PVOID, ULONG, PULONG);
static long handles(void) {
    DWORD n = 0;
    if (GetProcessHandleCount(GetCurrentProcess(), &n) && n) return (long)n;
    QuerySystemFn query = (QuerySystemFn)(void*)GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation");
    for (ULONG size = 1 << 16; query && size < (1u << 28); size *= 2) {
        HandleTable* table = (HandleTable*)malloc(size);
        const LONG status = table ? query(16 /* SystemHandleInformation */, table, size, NULL) : -1;
        long mine = -1;
        if (status == 0) {
            mine = 0;
            for (ULONG i = 0; i < table->count; ++i) mine += table->entries[i].ownerPid == GetCurrentProcessId();
        }
        free(table);
        if (status != (LONG)0xC0000004L) return mine; /* not STATUS_INFO_LENGTH_MISMATCH */
    }
    return -1;
}
#else
static void* load(void) { return dlopen(moduleArg, RTLD_NOW | RTLD_LOCAL); }
static void* symbol(void* m, const char* name) { return dlsym(m, name); }
static void unload(void* m) { dlclose(m); }
static int mapped(void) {
    void* m = dlopen(moduleArg, RTLD_NOW | RTLD_NOLOAD);
    if (m) dlclose(m);
    return m != NULL;
}
static void* null_log(void) { return (void*)(intptr_t)open("/dev/null", O_WRONLY | O_CLOEXEC); }
static void close_log(void* h) { close((int)(intptr_t)h); }
/* The heap in use: what a leak grows, without the allocator's own caching of freed pages. */
static long long memory_kb(void) { return (long long)(mallinfo2().uordblks / 1024); }
static long handles(void) {
    DIR* d = opendir("/proc/self/fd");
    long n = 0;
    for (struct dirent* e; d && (e = readdir(d));) n += e->d_name[0] != '.';
    if (d) closedir(d);
    return d ? n - 1 : -1; /* less the listing's own descriptor */
}
#endif

static char damaged[kPathUnits];
static void remove_damaged(void) { remove(damaged); }

/* FILE behind a damaged ID3v2.3 tag, written to a scratch file named in path. */
static int write_damaged_copy(const char* file, char* path, size_t size) {
#ifdef _WIN32
    char dir[MAX_PATH];
    if (!GetTempPathA(MAX_PATH, dir) || !GetTempFileNameA(dir, "uc", 0, path)) return 0;
    (void)size;
#else
    snprintf(path, size, "/tmp/unload_cycles_XXXXXX");
    int fd = mkstemp(path);
    if (fd < 0) return 0;
    close(fd);
#endif
    static const unsigned char tag[42] = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 32, 'X', 'X', 'X', 'X', 0, 0, 0, 127};
    FILE* in = fopen(file, "rb");
    FILE* out = fopen(path, "wb");
    int ok = in && out && fwrite(tag, 1, sizeof tag, out) == sizeof tag;
    char buffer[4096];
    for (size_t n; ok && (n = fread(buffer, 1, sizeof buffer, in)) > 0;) ok = fwrite(buffer, 1, n, out) == n;
    if (in) fclose(in);
    if (out && fclose(out) != 0) ok = 0;
    return ok;
}

/* Open, decode to the end and close; answers the PCM bytes, or -1. */
static long long decode_file(void* decoder, const char16_t* path, RecordFn openInput, RecordFn decode,
                             HandleFn closeInput) {
    OpenParams o;
    memset(&o, 0, sizeof o);
    o.path = path;
    o.flags = OPEN_DECODE | OPEN_AUDIOINFO | OPEN_TAGS | OPEN_PROPERTIES;
    if (!openInput(decoder, &o)) return -1;
    long long bytes = 0;
    for (int blocks = 0; blocks < 100000; ++blocks) {
        DecodeBlockData d;
        memset(&d, 0, sizeof d);
        if (!decode(decoder, &d)) {
            bytes = -1;
            break;
        }
        bytes += d.bytes;
        if (d.finished) break;
    }
    closeInput(decoder);
    return bytes;
}

/* One host session with the module; answers the PCM bytes decoded, or -1. */
static long long session(void) {
    void* m = load();
    if (!m) return -1;
    CreateFn create = (CreateFn)symbol(m, "Create");
    HandleFn destroy = (HandleFn)symbol(m, "Destroy"), closeInput = (HandleFn)symbol(m, "Close");
    RecordFn openInput = (RecordFn)symbol(m, "Open"), decode = (RecordFn)symbol(m, "DecodeBlock");
    long long bytes = -1;
    void* trace = null_log();
    HostLogContext logs = {NULL, NULL, trace};
    void* decoder = create && destroy && closeInput && openInput && decode ? create(&logs) : NULL;
    if (decoder) {
        bytes = decode_file(decoder, filePath, openInput, decode, closeInput);
        const long long damaged = decode_file(decoder, damagedPath, openInput, decode, closeInput);
        if (damaged != bytes) bytes = -1;  /* the same audio behind the tag that reads as none */
        /* The name lookup of a URL and a refused connection: the network layer's state. */
        OpenParams o;
        memset(&o, 0, sizeof o);
        o.path = u"http://localhost:1/missing.mp3";
        o.flags = OPEN_DECODE;
        if (openInput(decoder, &o)) bytes = -1;
        destroy(decoder);
    }
    close_log(trace);
    unload(m);
    return bytes;
}

static long long threadBytes;

#ifdef _WIN32
static DWORD WINAPI session_thread(LPVOID unused) {
    (void)unused;
    threadBytes = session();
    return 0;
}
static int session_on_thread(void) {
    HANDLE t = CreateThread(NULL, 0, session_thread, NULL, 0, NULL);
    if (!t) return 0;
    DWORD waited = WaitForSingleObject(t, 60000);
    CloseHandle(t);
    return waited == WAIT_OBJECT_0;
}
#else
static void* session_thread(void* unused) {
    (void)unused;
    threadBytes = session();
    return NULL;
}
static int session_on_thread(void) {
    pthread_t t;
    if (pthread_create(&t, NULL, session_thread, NULL) != 0) return 0;
    struct timespec until;
    clock_gettime(CLOCK_REALTIME, &until);
    until.tv_sec += 60;
    return pthread_timedjoin_np(t, NULL, &until) == 0;
}
#endif

static void thread_cycle(int n) {
    threadBytes = -1;
    if (!session_on_thread()) fail_now("a thread that loaded, decoded and unloaded the module did not end");
    if (threadBytes <= 0) {
        fprintf(stderr, "FAIL: cycle %d decoded nothing\n", n);
        exit(1);
    }
    if (mapped()) {
        fprintf(stderr, "FAIL: the module is still mapped after cycle %d on a thread\n", n);
        exit(1);
    }
}

int main(int argc, char** argv) {
    if (argc != 5) {
        fprintf(stderr, "usage: %s MODULE FILE CYCLES MAX_KB\n", argv[0]);
        return 2;
    }
#ifdef _WIN32
    /* Winsock stays loaded, as in a host that uses the network itself: Wine's ws2_32, unloaded
       with the module while a thread that made a socket lives on, keeps a handle of that thread. */
    LoadLibraryW(L"ws2_32.dll");
#endif
    moduleArg = argv[1];
    widen(argv[1], modulePath);
    widen(argv[2], filePath);
    if (!write_damaged_copy(argv[2], damaged, sizeof damaged)) {
        fprintf(stderr, "cannot write the damaged copy of %s\n", argv[2]);
        return 2;
    }
    atexit(remove_damaged);
    widen(damaged, damagedPath);
    const int cycles = atoi(argv[3]);
    const long long maxKb = atoll(argv[4]);

    if (session() <= 0) {
        fprintf(stderr, "FAIL: the first session decoded nothing\n");
        return 1;
    }
    if (mapped()) {
        fprintf(stderr, "FAIL: the module is still mapped after a decode and its unload\n");
        return 1;
    }
    /* The first cycles settle what the process keeps once (the loader's and the C library's own). */
    const int warmUp = 5;
    for (int i = 0; i < warmUp; ++i) thread_cycle(i);
    const long long memoryBefore = memory_kb();
    const long handlesBefore = handles();
    for (int i = 0; i < cycles; ++i) thread_cycle(warmUp + i);
    const long long grown = memory_kb() - memoryBefore;
    const long handlesAfter = handles();
    printf("%d load-decode-unload cycles on their own threads: memory %+lld KB, open handles %ld -> %ld\n", cycles,
           grown, handlesBefore, handlesAfter);
    if (grown > maxKb || handlesAfter != handlesBefore) {
        fprintf(stderr, "FAIL: the cycles left memory or handles behind\n");
        return 1;
    }
    printf("ok\n");
    return 0;
}
