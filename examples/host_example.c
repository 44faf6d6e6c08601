/* host_example.c - the smallest host: load QEL_EffectDLL, run one transition
 * of every effect on two generated 32-bit pictures, check that each ends on
 * the incoming picture.
 *
 *   host_example [path/to/QEL_EffectDLL.so]
 *
 * Without a path it loads the QEL_EffectDLL.so that sits beside it; a bare
 * file name means the file in the current folder.
 */
#define _POSIX_C_SOURCE 200809L  /* readlink */
#include <dlfcn.h>
#include <stdio.h>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "effect_context.h"
#include "qel_pixel_formats.h"

typedef const char *const *(*GetDllNamesFn)(int32_t *);
typedef int32_t (*RecordFn)(EffectContext *);

enum { W = 320, H = 200, PITCH = W * 4 };

/* The module beside this program, wherever it is run from: a relative
 * "./QEL_EffectDLL.so" would name the current folder instead. */
static const char *module_beside_me(char *path, size_t size) {
    static const char name[] = "QEL_EffectDLL.so", fallback[] = "./QEL_EffectDLL.so";
    ssize_t n = readlink("/proc/self/exe", path, size);
    if (n <= 0 || (size_t)n >= size) return fallback;
    path[n] = '\0';
    char *slash = strrchr(path, '/');
    if (!slash || (size_t)(slash + 1 - path) + sizeof name > size) return fallback;
    memcpy(slash + 1, name, sizeof name);
    return path;
}

/* dlopen searches the library path for a name without a slash; a file
 * named on the command line is meant where it is. */
static const char *as_file(const char *arg, char *path, size_t size) {
    if (strchr(arg, '/') || (size_t)snprintf(path, size, "./%s", arg) >= size) return arg;
    return path;
}

static void *entry(void *module, const char *path, const char *name) {
    void *fn = dlsym(module, name);
    if (!fn) fprintf(stderr, "%s has no entry point %s\n", path, name);
    return fn;
}

int main(int argc, char **argv) {
    static char beside[4096], named[4096];
    const char *path = argc > 1 ? as_file(argv[1], named, sizeof named) : module_beside_me(beside, sizeof beside);
    void *module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!module) { fprintf(stderr, "cannot load %s: %s\n", path, dlerror()); return 1; }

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
    dlclose(module);
    return failures ? 1 : 0;
}
