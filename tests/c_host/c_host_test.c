/* A host written in plain C: loads the module, checks the null-handle answers and a bare
   Create/Destroy with every log switched off; with the argument "tags", only that "IDTags" on a
   missing path creates a file holding only the tags (the module's design, which the host
   program's own check keeps users from). */
#include <dirent.h>
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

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

/* CommandParams: blobSize at 0x04, the path at 0x18, the blob at 0x30. */
typedef struct {
    uint32_t unused;
    uint32_t blobSize;
    uint64_t rangeStart, rangeEnd;
    const uint16_t* text;
    unsigned char unused2[16];
    const unsigned char* blob;
} CommandParams;

static void check_tags_create_a_missing_file(void* (*create)(const HostLogContext*), int32_t (*destroy)(void*),
                                             int32_t (*set)(void*, const uint16_t*, void*)) {
    char dir[] = "/tmp/c_host_XXXXXX";
    if (!mkdtemp(dir)) {
        fprintf(stderr, "FAIL: no scratch directory\n");
        ++failures;
        return;
    }
    char registry[64], path[64];
    snprintf(registry, sizeof registry, "%s/registry.reg", dir);
    snprintf(path, sizeof path, "%s/new.mp3", dir);
    setenv("SONVALTRIX_REGISTRY", registry, 1);
    uint16_t wide[64];
    size_t i = 0;
    for (; path[i]; ++i) wide[i] = (uint16_t)path[i];
    wide[i] = 0;
    /* One field, Title = x: count, record size (its own 4 bytes, name and value with their NULs). */
    static const unsigned char blob[] = {1, 0, 0, 0, 20, 0, 0, 0, 'T', 0, 'i', 0, 't', 0, 'l', 0, 'e', 0, 0, 0, 'x', 0, 0, 0};
    static const uint16_t idtags[] = {'I', 'D', 'T', 'a', 'g', 's', 0};
    CommandParams c;
    memset(&c, 0, sizeof c);
    c.blobSize = sizeof blob;
    c.text = wide;
    c.blob = blob;
    HostLogContext off = {NULL, NULL, NULL};
    void* decoder = create(&off);
    expect(set(decoder, idtags, &c), 1, "Set(IDTags) on a missing path");
    destroy(decoder);
    /* The registry chooses nothing, so the file gets an APEv2 tag and an ID3v1 block, and nothing else. */
    unsigned char bytes[4096];
    FILE* f = fopen(path, "rb");
    size_t n = f ? fread(bytes, 1, sizeof bytes, f) : 0;
    if (f) fclose(f);
    /* APE header, the item (size, flags, "Title" NUL, "x"), APE footer, then the 128-byte ID3v1 block. */
    const size_t expected = 32 + 4 + 4 + 6 + 1 + 32 + 128;
    if (n != expected || memcmp(bytes, "APETAGEX", 8) != 0 || memcmp(bytes + 32 + 8, "Title", 6) != 0 ||
        memcmp(bytes + n - 160, "APETAGEX", 8) != 0 || memcmp(bytes + n - 128, "TAGx", 4) != 0) {
        fprintf(stderr, "FAIL: IDTags on a missing path gave %zu bytes, not only an APEv2 tag and an ID3v1 block\n", n);
        ++failures;
    }
    /* Whatever the module and its registry store left there goes with the directory. */
    DIR* d = opendir(dir);
    for (struct dirent* e; d && (e = readdir(d));) {
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
        char entry[320];
        snprintf(entry, sizeof entry, "%s/%s", dir, e->d_name);
        unlink(entry);
    }
    if (d) closedir(d);
    rmdir(dir);
}

int main(int argc, char** argv) {
    if (argc != 2 && (argc != 3 || strcmp(argv[2], "tags") != 0)) {
        fprintf(stderr, "usage: %s MODULE [tags]\n", argv[0]);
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

    if (argc == 3) {
        check_tags_create_a_missing_file(create, destroy, set);
        dlclose(module);
        printf("%s\n", failures ? "FAILED" : "ok");
        return failures ? 1 : 0;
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
