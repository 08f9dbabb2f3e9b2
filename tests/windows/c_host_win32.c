/* A Windows host written in plain C from the record layouts alone: LoadLibraryW and GetProcAddress
   for the nine exports, log handles from CreateFileW.
     c_host_win32 MODULE null              null-handle answers; Create/Destroy with a trace log
     c_host_win32 MODULE query             every query table, one entry a line, as the host prints it
     c_host_win32 MODULE decode IN OUT     IN decoded to 32-bit float ("Highest Quality") into OUT
     c_host_win32 MODULE hold FILE SECONDS FILE held open against writers, "held" once it is */
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <uchar.h>

#include "../c_host/module_records.h"

/* Filled by main from the module's exports before any run_ function is called; they dangle once
   main frees the library. */
static CreateFn create;
static HandleFn destroy, closeInput;
static KeyFn get, set;
static RecordFn openInput, decode;
static PositionFn setPosition;
static DeleteFn deleteTag;
static int failures = 0;

/* Records a mismatch and carries on, so one run reports every wrong answer; run_null turns the
   count into its exit code. */
static void expect(int got, int want, const char* what) {
    if (got != want) {
        fprintf(stderr, "FAIL: %s answered %d, expected %d\n", what, got, want);
        ++failures;
    }
}

/* Converts UTF-8 to UTF-16 in one of two static buffers used in turn. A result stays valid through
   one further call and is overwritten by the second, so at most two can be in use together. Text
   that cannot be converted or does not fit gives an empty string. */
static char16_t* widen(const char* text) {
    static char16_t buffers[2][MAX_PATH * 4];
    static int next = 0;
    char16_t* out = buffers[next++ % 2];
    if (!MultiByteToWideChar(CP_UTF8, 0, text, -1, (LPWSTR)out, MAX_PATH * 4)) out[0] = 0;
    return out;
}

static int run_null(void) {
    static const char16_t key[] = u"Decodes";
    unsigned char record[128] = {0};
    /* Destroy is the one call here expected to answer 1 for a null handle; the others must answer
       0. */
    expect(destroy(NULL), 1, "Destroy(NULL)");
    expect(get(NULL, key, record), 0, "Get(NULL)");
    expect(set(NULL, key, record), 0, "Set(NULL)");
    expect(openInput(NULL, record), 0, "Open(NULL)");
    expect(closeInput(NULL), 0, "Close(NULL)");
    expect(decode(NULL, record), 0, "DecodeBlock(NULL)");
    expect(setPosition(NULL, 0), 0, "SetPosition(NULL)");
    expect(deleteTag(NULL, key, NULL), 0, "DeleteATag(NULL)");
    /* A trace log from CreateFileW gets the decoder's lines. */
    char16_t temp[MAX_PATH], trace[MAX_PATH];
    GetTempPathW(MAX_PATH, (LPWSTR)temp);
    /* With 0 as its number argument this call picks a unique name and also creates the file, so
       the CreateFileW below reopens and truncates it. */
    GetTempFileNameW((LPCWSTR)temp, (LPCWSTR)u"trc", 0, (LPWSTR)trace);
    HostLogContext logs = {NULL, NULL,
                           CreateFileW((LPCWSTR)trace, GENERIC_WRITE, FILE_SHARE_READ, NULL, CREATE_ALWAYS, 0, NULL)};
    void* decoder = create(&logs);
    if (!decoder) {
        fprintf(stderr, "FAIL: Create answered null\n");
        ++failures;
    } else {
        QueryParams q;
        memset(&q, 0, sizeof q);
        expect(get(decoder, key, &q), 1, "Get(Decodes)");
        expect(destroy(decoder), 1, "Destroy(decoder)");
    }
    /* Measured after Destroy, so lines written while the decoder shuts down count too. The log
       handle belongs to this function and is closed only once the decoder is gone. A log that
       could not be opened gives INVALID_FILE_SIZE and also counts as a failure. */
    DWORD size = GetFileSize(logs.traceLog, NULL);
    CloseHandle(logs.traceLog);
    DeleteFileW((LPCWSTR)trace);
    if (size == 0 || size == INVALID_FILE_SIZE) {
        fprintf(stderr, "FAIL: nothing in the trace log\n");
        ++failures;
    }
    decoder = create(NULL);
    expect(decoder != NULL, 1, "Create(NULL) gives a decoder");
    if (decoder) expect(destroy(decoder), 1, "Destroy(decoder from Create(NULL))");
    printf("%s\n", failures ? "FAILED" : "ok");
    return failures ? 1 : 0;
}

/* A result as UTF-8, with the control characters escaped as the host program prints them. */
static void print_result(const char16_t* text, int* first) {
    /* Null results are skipped without a tab, while an empty one still takes its column: "a",
       null, "b" prints as a, tab, b. Text whose UTF-8 form exceeds the buffer prints as empty. */
    char utf8[8192];
    if (!text) return;
    if (!WideCharToMultiByte(CP_UTF8, 0, (LPCWSTR)text, -1, utf8, sizeof utf8, NULL, NULL)) utf8[0] = 0;
    fputs(*first ? "" : "\t", stdout);
    *first = 0;
    for (const char* c = utf8; *c; ++c) {
        if (*c == '\r') fputs("\\r", stdout);
        else if (*c == '\n') fputs("\\n", stdout);
        else if (*c == '\t') fputs("\\t", stdout);
        else putchar(*c);
    }
}

/* Asks for one table entry and prints it as a line led by the key and as many of index and choice
   as the walk uses. Returns 0 before printing anything when Get refuses, which is how run_query
   finds the end of a list. */
static int ask(void* decoder, const char* key, uint32_t index, uint32_t choice, int walk) {
    QueryParams q;
    memset(&q, 0, sizeof q);
    q.index = index;
    q.choice = choice;
    if (!get(decoder, widen(key), &q)) return 0;
    int first = 1;
    if (walk == 0) printf("%s\t", key);
    if (walk == 1) printf("%s\t%u\t", key, index);
    if (walk == 2) printf("%s\t%u\t%u\t", key, index, choice);
    print_result(q.result1, &first);
    print_result(q.result2, &first);
    print_result(q.result3, &first);
    putchar('\n');
    return 1;
}

static int run_query(void) {
    /* Each key with how it is walked: 0 once, 1 by index, 2 by index and choice. */
    static const struct {
        const char* key;
        int walk;
    } keys[] = {{"Decodes", 1}, {"StreamingDecodes", 1}, {"Decoder Description", 0}, {"Property Elements", 0},
                {"Default Property Elements", 0}, {"ID Tag Options", 2}, {"Options", 2}};
    void* decoder = create(NULL);
    if (!decoder) return 1;
    for (size_t k = 0; k < sizeof keys / sizeof keys[0]; ++k) {
        if (keys[k].walk == 0) {
            ask(decoder, keys[k].key, 0, 0, 0);
            continue;
        }
        /* No table announces its length, so the index climbs until Get answers 0. */
        for (uint32_t index = 0;; ++index) {
            if (keys[k].walk == 1) {
                if (!ask(decoder, keys[k].key, index, 0, 1)) break;
                continue;
            }
            uint32_t choice = 0;
            while (ask(decoder, keys[k].key, index, choice, 2)) ++choice;
            /* An index without even a choice 0 lies past the end. If index 0 has 3 choices, index
               1 has 2 and index 2 none, 5 lines are printed and the walk stops at index 2. */
            if (choice == 0) break;
        }
    }
    destroy(decoder);
    return 0;
}

static int run_decode(const char* input, const char* output) {
    void* decoder = create(NULL);
    if (!decoder) return 1;
    CommandParams c;
    memset(&c, 0, sizeof c);
    c.text = u"Highest Quality";
    set(decoder, u"Decode As", &c); /* answers 0, and forces float output */
    OpenParams o;
    memset(&o, 0, sizeof o);
    /* This points into one of widen's buffers. Widening the output path below uses the other
       buffer, so the input path stays intact. */
    o.path = widen(input);
    o.flags = OPEN_DECODE | OPEN_AUDIOINFO;
    if (!openInput(decoder, &o)) {
        fprintf(stderr, "Open failed for %s\n", input);
        destroy(decoder);
        return 1;
    }
    HANDLE out = CreateFileW((LPCWSTR)widen(output), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    /* Starts at 1 if the output could not be created; the loop is then skipped, but the decoder is
       still closed and destroyed below. */
    int rc = out == INVALID_HANDLE_VALUE;
    for (int blocks = 0; !rc; ++blocks) {
        DecodeBlockData d;
        memset(&d, 0, sizeof d);
        DWORD written = 0;
        /* The block limit turns a stream that never reports its end into a failure instead of an
           endless loop. */
        if (!decode(decoder, &d) || blocks > 1000000) {
            fprintf(stderr, "DecodeBlock failed\n");
            rc = 1;
        } else if (d.bytes && (!WriteFile(out, d.data, d.bytes, &written, NULL) || written != d.bytes)) {
            rc = 1;
        } else if (d.finished) {
            break;
        }
    }
    if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
    closeInput(decoder);
    destroy(decoder);
    return rc;
}

/* Sharing for reading alone lets others open the file to read, while an attempt to open it for
   writing fails until the handle is closed. */
static int run_hold(const char* path, int seconds) {
    HANDLE h = CreateFileW((LPCWSTR)widen(path), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    if (h == INVALID_HANDLE_VALUE) return 1;
    puts("held");
    /* Piped output is buffered, so without the flush a waiting parent process would not see the
       line until after the sleep. */
    fflush(stdout);
    Sleep((DWORD)seconds * 1000);
    CloseHandle(h);
    return 0;
}

/* Exit codes: 0 for success, 1 when the chosen mode fails, 2 when the arguments are wrong, the
   module does not load or an export is missing. */
int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: %s MODULE null|query|decode IN OUT\n", argv[0]);
        return 2;
    }
    HMODULE module = LoadLibraryW((LPCWSTR)widen(argv[1]));
    if (!module) {
        fprintf(stderr, "cannot load %s: error %lu\n", argv[1], GetLastError());
        return 2;
    }
    /* GetProcAddress returns one generic function pointer type, so each result is cast to its real
       signature. A missing name gives null, which is caught for all nine together below. */
    create = (CreateFn)(void*)GetProcAddress(module, "Create");
    destroy = (HandleFn)(void*)GetProcAddress(module, "Destroy");
    get = (KeyFn)(void*)GetProcAddress(module, "Get");
    set = (KeyFn)(void*)GetProcAddress(module, "Set");
    openInput = (RecordFn)(void*)GetProcAddress(module, "Open");
    closeInput = (HandleFn)(void*)GetProcAddress(module, "Close");
    decode = (RecordFn)(void*)GetProcAddress(module, "DecodeBlock");
    setPosition = (PositionFn)(void*)GetProcAddress(module, "SetPosition");
    deleteTag = (DeleteFn)(void*)GetProcAddress(module, "DeleteATag");
    if (!create || !destroy || !get || !set || !openInput || !closeInput || !decode || !setPosition || !deleteTag) {
        fprintf(stderr, "an export is missing\n");
        return 2;
    }
    _setmode(_fileno(stdout), _O_BINARY); /* lines end in LF, as on Linux */
    /* Stays 2 when no mode matches or the argument count is wrong, for example decode given IN but
       no OUT. */
    int rc = 2;
    if (strcmp(argv[2], "null") == 0) rc = run_null();
    if (strcmp(argv[2], "query") == 0) rc = run_query();
    if (strcmp(argv[2], "decode") == 0 && argc == 5) rc = run_decode(argv[3], argv[4]);
    if (strcmp(argv[2], "hold") == 0 && argc == 5) rc = run_hold(argv[3], atoi(argv[4]));
    FreeLibrary(module);
    return rc;
}
