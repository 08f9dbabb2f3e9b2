/* A host written in plain C: loads the module, checks the null-handle answers and a bare
   Create/Destroy with every log switched off. */
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>

typedef struct {
    void* errorLog;
    void* infoLog;
    void* traceLog;
} HostLogContext;

static int failures = 0;

static void expect(int got, int want, const char* what) {
    if (got != want) {
        fprintf(stderr, "FAIL: %s answered %d, expected %d\n", what, got, want);
        ++failures;
    }
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s MODULE\n", argv[0]);
        return 2;
    }
    void* module = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        fprintf(stderr, "cannot load %s: %s\n", argv[1], dlerror());
        return 2;
    }
    void* (*create)(const HostLogContext*) = (void* (*)(const HostLogContext*))dlsym(module, "Create");
    int32_t (*destroy)(void*) = (int32_t (*)(void*))dlsym(module, "Destroy");
    int32_t (*get)(void*, const uint16_t*, void*) = (int32_t (*)(void*, const uint16_t*, void*))dlsym(module, "Get");
    int32_t (*set)(void*, const uint16_t*, void*) = (int32_t (*)(void*, const uint16_t*, void*))dlsym(module, "Set");
    int32_t (*open)(void*, void*) = (int32_t (*)(void*, void*))dlsym(module, "Open");
    int32_t (*close)(void*) = (int32_t (*)(void*))dlsym(module, "Close");
    int32_t (*decode)(void*, void*) = (int32_t (*)(void*, void*))dlsym(module, "DecodeBlock");
    int32_t (*setpos)(void*, uint64_t) = (int32_t (*)(void*, uint64_t))dlsym(module, "SetPosition");
    int32_t (*deltag)(void*, const uint16_t*, const uint16_t*) =
        (int32_t (*)(void*, const uint16_t*, const uint16_t*))dlsym(module, "DeleteATag");
    if (!create || !destroy || !get || !set || !open || !close || !decode || !setpos || !deltag) {
        fprintf(stderr, "an export is missing\n");
        return 2;
    }

    static const uint16_t key[] = {'D', 'e', 'c', 'o', 'd', 'e', 's', 0};
    unsigned char record[128] = {0};
    expect(destroy(NULL), 1, "Destroy(NULL)");
    expect(get(NULL, key, record), 0, "Get(NULL)");
    expect(set(NULL, key, record), 0, "Set(NULL)");
    expect(open(NULL, record), 0, "Open(NULL)");
    expect(close(NULL), 0, "Close(NULL)");
    expect(decode(NULL, record), 0, "DecodeBlock(NULL)");
    expect(setpos(NULL, 0), 0, "SetPosition(NULL)");
    expect(deltag(NULL, key, NULL), 0, "DeleteATag(NULL)");

    HostLogContext off = {NULL, NULL, NULL};
    void* decoder = create(&off);
    if (!decoder) {
        fprintf(stderr, "FAIL: Create answered null\n");
        ++failures;
    } else {
        expect(destroy(decoder), 1, "Destroy(decoder)");
    }
    /* A null log context counts as three logs switched off. */
    decoder = create(NULL);
    if (!decoder) {
        fprintf(stderr, "FAIL: Create(NULL) answered null\n");
        ++failures;
    } else {
        expect(destroy(decoder), 1, "Destroy(decoder from Create(NULL))");
    }

    dlclose(module);
    printf("%s\n", failures ? "FAILED" : "ok");
    return failures ? 1 : 0;
}
