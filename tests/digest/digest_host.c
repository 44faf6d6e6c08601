/* digest_host.c - runs every effect in every pattern through the loaded
 * module and prints one line per call with a digest of the output picture.
 *
 * The same source is built for 32-bit Linux (loads QEL_EffectDLL.so with
 * dlopen) and for 32-bit Windows (loads QEL_EffectDLL by module name with
 * LoadLibraryA, as a Windows host does). Both builds must print the same
 * stream, byte for byte: the records have the same layout and the effects
 * the same arithmetic on both.
 *
 * Everything printed is integers in fixed formats (floats as their hex bits),
 * so no C runtime's number formatting enters the stream. Pictures, masks and
 * the elapsed sequence are generated from fixed seeds. RandomDot is run with
 * named strides only, since a drawn one depends on the calendar clock.
 *
 *   digest_host [module]      Linux: path of QEL_EffectDLL.so
 *                             Windows: module name, default QEL_EffectDLL
 *
 * Exit status 0 when the module's surface checks out and every transition
 * ran; 1 with a message on stderr otherwise.
 */
#if defined(_WIN32)
#  include <windows.h>
#  include <fcntl.h>
#  include <io.h>
#else
#  include <dlfcn.h>
#endif
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "effect_context.h"
#include "qel_pixel_formats.h"

typedef const char *(*GetDllNameFn)(void);
typedef const char *const *(*GetDllNamesFn)(int32_t *);
typedef int32_t (*RecordFn)(EffectContext *);

static GetDllNameFn get_name;
static GetDllNamesFn get_names;
static RecordFn init_effect, run_effect, end_effect;

static int fail(const char *what) {
    fprintf(stderr, "digest_host: %s\n", what);
    return 0;
}

/* ---- loading ------------------------------------------------------------ */

static const char *const kExportNames[5] = {
    "GetDllName", "GetDllNames", "InitEffect", "Effect", "EndEffect"
};

typedef void (*AnyFn)(void);

#if defined(_WIN32)
/* By name and by ordinal (1..5 in the order above) must give the same
 * address; ordinal 6 must not exist. */
static int load_module(const char *name, AnyFn fns[5]) {
    HMODULE module = LoadLibraryA(name);
    int i;
    if (!module) {
        fprintf(stderr, "digest_host: LoadLibraryA(\"%s\") failed, error %lu\n", name,
                (unsigned long)GetLastError());
        return 0;
    }
    for (i = 0; i < 5; ++i) {
        FARPROC by_name = GetProcAddress(module, kExportNames[i]);
        FARPROC by_ordinal = GetProcAddress(module, MAKEINTRESOURCEA(i + 1));
        if (!by_name || by_name != by_ordinal) {
            fprintf(stderr, "digest_host: %s is %p by name, %p by ordinal %d\n", kExportNames[i],
                    (void *)(uintptr_t)by_name, (void *)(uintptr_t)by_ordinal, i + 1);
            return 0;
        }
        fns[i] = (AnyFn)by_name;
    }
    if (GetProcAddress(module, MAKEINTRESOURCEA(6)) != NULL)
        return fail("the module exports an ordinal 6");
    return 1;
}
#else
static int load_module(const char *path, AnyFn fns[5]) {
    void *module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    int i;
    if (!module) {
        fprintf(stderr, "digest_host: cannot load %s: %s\n", path, dlerror());
        return 0;
    }
    for (i = 0; i < 5; ++i) {
        void *sym = dlsym(module, kExportNames[i]);
        if (!sym) {
            fprintf(stderr, "digest_host: %s is not exported\n", kExportNames[i]);
            return 0;
        }
        /* POSIX guarantees a function address survives this round trip. */
        memcpy(&fns[i], &sym, sizeof sym);
    }
    return 1;
}
#endif

static int check_names(void) {
    static const char *const expected[5] = {"LRScroll", "TBScroll", "PercentDot", "RandomDot", "MaskFade"};
    const char *category = get_name();
    const char *const *names;
    int32_t count = -1;
    int i;
    if (!category || strcmp(category, "Effect") != 0) return fail("GetDllName is not \"Effect\"");
    names = get_names(&count);
    if (count != 5 || !names) return fail("GetDllNames does not give 5 names");
    for (i = 0; i < 5; ++i)
        if (!names[i] || strcmp(names[i], expected[i]) != 0) return fail("GetDllNames table is wrong");
    if (get_names(&count) != names) return fail("GetDllNames table moves between calls");
    printf("module %s:", category);
    for (i = 0; i < 5; ++i) printf(" %s", names[i]);
    printf("\n");
    return 1;
}

/* ---- pictures ----------------------------------------------------------- */

enum { W = 37, H = 23, MASK_PITCH = W + 5 };
/* Each picture has its own pitch, none a whole number of pixels and all
 * beyond the row, so a mixed-up pitch or a write into the padding shows. */
enum { DST_PAD = 6, SRC_PAD = 10, OVER_PAD = 2 };

static uint32_t rng_state;
static uint32_t next_random(void) { /* xorshift32 */
    rng_state ^= rng_state << 13;
    rng_state ^= rng_state >> 17;
    rng_state ^= rng_state << 5;
    return rng_state;
}

static void fill_random(uint8_t *bytes, size_t n, uint32_t seed) {
    size_t i;
    rng_state = seed;
    for (i = 0; i < n; ++i) bytes[i] = (uint8_t)(next_random() >> 24);
}

/* FNV-1a, 64 bits. */
static uint64_t digest(const uint8_t *bytes, size_t n) {
    uint64_t h = 0xcbf29ce484222325u;
    size_t i;
    for (i = 0; i < n; ++i) {
        h ^= bytes[i];
        h *= 0x100000001b3u;
    }
    return h;
}

static uint32_t float_bits(float f) {
    uint32_t u;
    memcpy(&u, &f, sizeof u);
    return u;
}

/* Magenta. At 16 bits it converts to 0xF81F; at 24 bits it is the bytes
 * FF 00 FF; at 32 bits 0x00FF00FF (bits 24..31 never take part). */
static const uint32_t kColorKey = 0xFF00FFu;

/* The pictures of one depth: output, its frame before the transition,
 * background (incoming), overlay and mask. */
typedef struct PictureSet {
    int bpp, bytes;
    int32_t dst_pitch, src_pitch, over_pitch;
    uint8_t *outgoing;  /* what the output holds before the transition */
    uint8_t *dst, *src, *over;
    MaskImage *mask;
} PictureSet;

static void put_key(uint8_t *pixel, int bpp) {
    switch (bpp) {
        case 16: pixel[0] = 0x1F; pixel[1] = 0xF8; break;
        case 24: pixel[0] = 0xFF; pixel[1] = 0x00; pixel[2] = 0xFF; break;
        default: pixel[0] = 0xFF; pixel[1] = 0x00; pixel[2] = 0xFF; pixel[3] = 0x00; break;
    }
}

/* Source pictures get their slack rows so that a row copy of dstPitch
 * bytes from the last row stays inside the allocation. */
static int make_pictures(PictureSet *p, int bpp) {
    size_t dst_size, src_size, over_size, mask_size;
    int x, y;
    p->bpp = bpp;
    p->bytes = bpp / 8;
    p->dst_pitch = W * p->bytes + DST_PAD;
    p->src_pitch = W * p->bytes + SRC_PAD;
    p->over_pitch = W * p->bytes + OVER_PAD;
    dst_size = (size_t)H * (size_t)p->dst_pitch;
    src_size = (size_t)(H + 1) * (size_t)p->src_pitch;
    over_size = (size_t)(H + 1) * (size_t)p->over_pitch;
    mask_size = offsetof(MaskImage, bits) + (size_t)H * MASK_PITCH;
    p->outgoing = malloc(dst_size);
    p->dst = malloc(dst_size);
    p->src = malloc(src_size);
    p->over = malloc(over_size);
    p->mask = malloc(mask_size);
    if (!p->outgoing || !p->dst || !p->src || !p->over || !p->mask) return fail("out of memory");

    fill_random(p->outgoing, dst_size, 0x1234567u + (uint32_t)bpp);
    fill_random(p->src, src_size, 0x89abcdeu + (uint32_t)bpp);
    fill_random(p->over, over_size, 0x2468aceu + (uint32_t)bpp);
    /* The overlay: X bits clear at 32 bits (some pixels keep them set, which
     * the key must not match), the key colour on a diagonal lattice. */
    for (y = 0; y < H; ++y)
        for (x = 0; x < W; ++x) {
            uint8_t *pixel = p->over + y * p->over_pitch + x * p->bytes;
            if (bpp == 32 && (x + 3 * y) % 11 != 0) pixel[3] = 0;
            if ((x + 2 * y) % 7 == 0) put_key(pixel, bpp);
            if (bpp == 32 && (x + 2 * y) % 49 == 0) pixel[3] = 0x80; /* key colour, X set: drawn */
        }

    memset(p->mask, 0, mask_size);
    p->mask->pitch = MASK_PITCH;
    /* 5-6-5 at 16 bits, B-G-R bytes at 24, X-R-G-B at 32. */
    p->mask->format = qel_pixel_format(bpp);
    /* A left-to-right ramp with noise, every byte value from 0 to 255 in reach. */
    rng_state = 0x13579bdu;
    for (y = 0; y < H; ++y)
        for (x = 0; x < MASK_PITCH; ++x) {
            int ramp = x * 255 / (W - 1) + (int)(next_random() >> 28) - 8;
            p->mask->bits[y * MASK_PITCH + x] = (uint8_t)(ramp < 0 ? 0 : ramp > 255 ? 255 : ramp);
        }
    return 1;
}

static void free_pictures(PictureSet *p) {
    free(p->outgoing); free(p->dst); free(p->src); free(p->over); free(p->mask);
}

/* ---- transitions -------------------------------------------------------- */

typedef struct Run {
    uint16_t type;
    int16_t option, blockSize, duration;
} Run;

static const Run kRuns[] = {
    /* Wipes: the four patterns with the defaults, and with a band that
     * does not divide the picture and a short duration. */
    {QEL_LRSCROLL, 0, 0, 0}, {QEL_LRSCROLL, 1, 0, 0}, {QEL_LRSCROLL, 2, 0, 0}, {QEL_LRSCROLL, 3, 0, 0},
    {QEL_LRSCROLL, 0, 5, 24}, {QEL_LRSCROLL, 1, 5, 24}, {QEL_LRSCROLL, 2, 5, 24}, {QEL_LRSCROLL, 3, 5, 24},
    {QEL_TBSCROLL, 0, 0, 0}, {QEL_TBSCROLL, 1, 0, 0}, {QEL_TBSCROLL, 2, 0, 0}, {QEL_TBSCROLL, 3, 0, 0},
    {QEL_TBSCROLL, 0, 4, 24}, {QEL_TBSCROLL, 1, 4, 24}, {QEL_TBSCROLL, 2, 4, 24}, {QEL_TBSCROLL, 3, 4, 24},
    {QEL_PERCENTDOT, 0, 0, 0},
    /* Named strides (entries 3 and 7: the primes 5 and 17). */
    {QEL_RANDOMDOT, 3, 3, 0}, {QEL_RANDOMDOT, 7, 3, 30}, {QEL_RANDOMDOT, 3, 8, 0}, {QEL_RANDOMDOT, 7, 8, 50},
    /* Spreads 1, 256 and 456. */
    {QEL_MASKFADE, -255, 0, 0}, {QEL_MASKFADE, 0, 0, 0}, {QEL_MASKFADE, 200, 0, 40},
};

/* Elapsed time per call: fractions, whole units, nothing, and bursts. */
static const float kElapsed[] = {0.25f, 1.0f, 0.0f, 0.6f, 1.0f, 3.5f, 1.0f / 3.0f, 7.0f, 1.0f, 0.1f, 2.0f};
enum { ELAPSED_COUNT = sizeof kElapsed / sizeof kElapsed[0], MAX_TIMED_CALLS = 16 };
static const float kHuge = 1.0e6f;

static void print_record(const char *what, int32_t result, const EffectContext *fx) {
    printf(" %s=%ld steps=%d", what, (long)result, fx->totalSteps);
    if (fx->type != QEL_MASKFADE) /* there bytes 56..59 hold the level table's address */
        printf(" stride=%d block=%d", fx->stride, fx->blockSize);
    printf(" option=%d duration=%d flags=%u rate=%08lx position=%08lx", fx->option, fx->duration,
           (unsigned)fx->flags, (unsigned long)float_bits(fx->rate), (unsigned long)float_bits(fx->position));
}

static void print_frame(const char *name, const Run *run, const PictureSet *p, int frame, const char *call,
                        int32_t result, const EffectContext *fx) {
    uint64_t h = digest(p->dst, (size_t)H * (size_t)p->dst_pitch);
    printf("%s opt=%d bs=%d dur=%d bpp=%d frame=%d %s result=%ld position=%08lx duration=%d digest=%08lx%08lx\n",
           name, run->option, run->blockSize, run->duration, p->bpp, frame, call, (long)result,
           (unsigned long)float_bits(fx->position), fx->duration, (unsigned long)(h >> 32), (unsigned long)(h & 0xFFFFFFFFu));
}

/* One transition: InitEffect, then Effect with the elapsed sequence until
 * it returns 0; a transition still running after MAX_TIMED_CALLS is ended
 * by a huge elapsed. Then one call after the end, EndEffect and a call
 * after that. */
static int run_transition(const char *name, const Run *run, PictureSet *p) {
    EffectContext fx;
    int32_t result;
    int frame = 0, calls;
    uint8_t reserved[8];

    memcpy(p->dst, p->outgoing, (size_t)H * (size_t)p->dst_pitch);
    memset(&fx, 0, sizeof fx);
    memset(fx.reserved0, 0xA5, sizeof fx.reserved0);
    memcpy(reserved, fx.reserved0, sizeof reserved);
    fx.dstBits = p->dst;
    fx.dstPitch = p->dst_pitch;
    if (run->type == QEL_MASKFADE) {
        fx.srcBits = p->src; fx.srcPitch = p->src_pitch;
        fx.overBits = p->over; fx.overPitch = p->over_pitch;
        fx.colorKey = kColorKey;
        fx.mask = p->mask;
    } else {
        fx.srcBits = p->src; fx.srcPitch = p->src_pitch;
    }
    fx.type = run->type;
    fx.bitsPerPixel = (int16_t)p->bpp;
    fx.width = W;
    fx.height = H;
    fx.option = run->option;
    fx.blockSize = run->blockSize;
    fx.duration = run->duration;

    result = init_effect(&fx);
    printf("%s opt=%d bs=%d dur=%d bpp=%d init", name, run->option, run->blockSize, run->duration, p->bpp);
    print_record("result", result, &fx);
    printf("\n");
    if (result != 1) return fail("InitEffect refused a valid record");

    for (calls = 0; calls < MAX_TIMED_CALLS; ++calls) {
        fx.elapsed = kElapsed[calls % ELAPSED_COUNT];
        result = run_effect(&fx);
        print_frame(name, run, p, frame++, "effect", result, &fx);
        if (result == 0) break;
    }
    if (result != 0) {
        fx.elapsed = kHuge;
        result = run_effect(&fx);
        print_frame(name, run, p, frame++, "effect", result, &fx);
        if (result != 0) return fail("a huge elapsed did not end the transition");
    }
    /* After the end: the final steps once more (MaskFade: the other rows). */
    fx.elapsed = 1.0f;
    print_frame(name, run, p, frame++, "again", run_effect(&fx), &fx);
    print_frame(name, run, p, frame++, "end", end_effect(&fx), &fx);
    fx.elapsed = 2.0f;
    print_frame(name, run, p, frame++, "after-end", run_effect(&fx), &fx);
    if (memcmp(reserved, fx.reserved0, sizeof reserved) != 0) return fail("reserved bytes were written");
    return 1;
}

int main(int argc, char **argv) {
    static const int depths[3] = {16, 24, 32};
    AnyFn fns[5];
    const char *const *names;
    int32_t count;
    size_t r;
    int d;
#if defined(_WIN32)
    const char *module = argc > 1 ? argv[1] : "QEL_EffectDLL";
    /* The stream is compared byte for byte with the Linux one: no CR. */
    _setmode(_fileno(stdout), _O_BINARY);
#else
    const char *module = argc > 1 ? argv[1] : "./QEL_EffectDLL.so";
#endif

    if (!load_module(module, fns)) return 1;
    get_name = (GetDllNameFn)fns[0];
    get_names = (GetDllNamesFn)fns[1];
    init_effect = (RecordFn)fns[2];
    run_effect = (RecordFn)fns[3];
    end_effect = (RecordFn)fns[4];
    if (!check_names()) return 1;
    names = get_names(&count);

    for (d = 0; d < 3; ++d) {
        PictureSet p;
        memset(&p, 0, sizeof p);
        if (!make_pictures(&p, depths[d])) return 1;
        for (r = 0; r < sizeof kRuns / sizeof kRuns[0]; ++r)
            if (!run_transition(names[kRuns[r].type], &kRuns[r], &p)) {
                free_pictures(&p);
                return 1;
            }
        free_pictures(&p);
    }
    return fflush(stdout) == 0 ? 0 : 1;
}
