/* host_example.c - the smallest host: load QEL_EffectDLL, run one transition
 * of every effect on two generated 32-bit pictures, check that each ends on
 * the incoming picture.
 *
 *   host_example [path/to/QEL_EffectDLL.so]       (Linux)
 *   host_example.exe [path\to\QEL_EffectDLL.dll]  (Windows)
 *
 * Without a path it loads the module that sits beside it; a bare file name
 * means the file in the current folder.
 */
#ifndef _WIN32
#define _POSIX_C_SOURCE 200809L  /* readlink */
#endif
#include <stdio.h>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>

#include "effect_context.h"
#include "qel_pixel_formats.h"

/* The entry points are __cdecl on 32-bit Windows whatever the compiler's
 * default; elsewhere there is one convention. */
#ifdef _WIN32
#define QEL_CALL __cdecl
#else
#define QEL_CALL
#endif
typedef const char *const *(QEL_CALL *GetDllNamesFn)(int32_t *);
typedef int32_t (QEL_CALL *RecordFn)(EffectContext *);

/* Loading a module, the one part that differs between the systems. */
#ifdef _WIN32
#include <windows.h>

static const char MODULE_FILE[] = "QEL_EffectDLL.dll";
static int is_separator(char c) { return c == '\\' || c == '/' || c == ':'; }
typedef HMODULE Module;
static Module load_module(const char *path) { return LoadLibraryA(path); }
/* GetProcAddress's FARPROC goes through a plain function pointer type, so
 * that the cast to the entry point's own type says what it is. */
static void *module_entry(Module m, const char *name) { return (void *)(void (*)(void))GetProcAddress(m, name); }
static void unload_module(Module m) { FreeLibrary(m); }
static const char *load_error(void) {
    static char text[64];
    snprintf(text, sizeof text, "Windows error %lu", (unsigned long)GetLastError());
    return text;
}
/* The running program's own file, however it was started. */
static size_t program_file(char *path, size_t size) {
    DWORD n = GetModuleFileNameA(NULL, path, (DWORD)size);
    return n < size ? (size_t)n : 0;  /* n == size: cut short */
}
/* LoadLibrary searches for any relative name, the program's folder first; a
 * file named on the command line is meant where it is, so it is made
 * absolute. */
static const char *as_file(const char *arg, char *path, size_t size) {
    DWORD n = GetFullPathNameA(arg, (DWORD)size, path, NULL);
    return n > 0 && n < size ? path : arg;
}
#else
#include <dlfcn.h>
#include <unistd.h>

static const char MODULE_FILE[] = "QEL_EffectDLL.so";
static int is_separator(char c) { return c == '/'; }
typedef void *Module;
static Module load_module(const char *path) { return dlopen(path, RTLD_NOW | RTLD_LOCAL); }
static void *module_entry(Module m, const char *name) { return dlsym(m, name); }
static void unload_module(Module m) { dlclose(m); }
static const char *load_error(void) { return dlerror(); }
static size_t program_file(char *path, size_t size) {
    ssize_t n = readlink("/proc/self/exe", path, size);
    return n > 0 && (size_t)n < size ? (size_t)n : 0;
}
/* dlopen searches the library path for a name without a slash; a file
 * named on the command line is meant where it is. */
static const char *as_file(const char *arg, char *path, size_t size) {
    if (strchr(arg, '/')) return arg;
    return (size_t)snprintf(path, size, "./%s", arg) < size ? path : arg;
}
#endif

enum { W = 320, H = 200, PITCH = W * 4 };

/* The module beside this program, wherever it is run from: a relative
 * name would mean the current folder (or, on Windows, a search) instead. */
static const char *module_beside_me(char *path, size_t size) {
    size_t n = program_file(path, size);
    while (n > 0 && !is_separator(path[n - 1])) --n;
    if (n == 0 || n + sizeof MODULE_FILE > size) return as_file(MODULE_FILE, path, size);
    memcpy(path + n, MODULE_FILE, sizeof MODULE_FILE);
    return path;
}

static void *entry(Module module, const char *path, const char *name) {
    void *fn = module_entry(module, name);
    if (!fn) fprintf(stderr, "%s has no entry point %s\n", path, name);
    return fn;
}

int main(int argc, char **argv) {
    static char beside[4096], named[4096];
    const char *path = argc > 1 ? as_file(argv[1], named, sizeof named) : module_beside_me(beside, sizeof beside);
    Module module = load_module(path);
    if (!module) { fprintf(stderr, "cannot load %s: %s\n", path, load_error()); return 1; }

    GetDllNamesFn get_names = (GetDllNamesFn)entry(module, path, "GetDllNames");
    RecordFn init = (RecordFn)entry(module, path, "InitEffect");
    RecordFn effect = (RecordFn)entry(module, path, "Effect");
    if (!get_names || !init || !effect) return 1;

    int32_t count = 0;
    const char *const *names = get_names(&count);

    static uint32_t from[W * H], to[W * H], frame[W * H];
    static union { MaskImage image; uint8_t bytes[offsetof(MaskImage, bits) + W * H]; } mask;
    for (int i = 0; i < W * H; ++i) {
        from[i] = 0x203040u + (uint32_t)(i % W);
        to[i] = 0xC08000u ^ (uint32_t)((i / W) << 8);
    }
    mask.image.pitch = W;
    mask.image.format = &QEL_FORMAT_XRGB32;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) mask.image.bits[y * W + x] = (uint8_t)(x * 255 / (W - 1));

    int failures = 0;
    for (int32_t type = 0; type < count; ++type) {
        EffectContext fx;
        int frames = 0;
        memset(&fx, 0, sizeof fx);
        memcpy(frame, from, sizeof frame);
        fx.dstBits = frame;  fx.dstPitch = PITCH;
        fx.bitsPerPixel = 32; fx.width = W; fx.height = H;
        fx.type = (uint16_t)type;
        if (type == QEL_MASKFADE) {      /* fade `to` in over `from` */
            fx.srcBits = from;  fx.srcPitch = PITCH;
            fx.overBits = to;   fx.overPitch = PITCH;
            fx.colorKey = 0xFF00FF;     /* no pixel of `to` is magenta */
            fx.mask = &mask.image;
        } else {
            fx.srcBits = to;    fx.srcPitch = PITCH;
        }
        if (!init(&fx)) { fprintf(stderr, "%s refused\n", names[type]); return 1; }
        do { fx.elapsed = 1.0f; ++frames; } while (effect(&fx));
        /* A mask fade's last call draws one row parity; one more call draws
         * the other. */
        if (type == QEL_MASKFADE) effect(&fx);
        int same = memcmp(frame, to, sizeof frame) == 0;
        printf("%-10s %4d frames  %s\n", names[type], frames, same ? "ends on the incoming picture" : "MISMATCH");
        failures += !same;
    }
    unload_module(module);
    return failures ? 1 : 0;
}
