/* effect_context.h - the whole public surface of QEL_EffectDLL.
 *
 * QEL_EffectDLL paints a transition from one picture to another into the
 * host's output picture, over many frames. A host needs this header alone
 * (and, for MaskFade, a PixelFormat: qel_pixel_formats.h has the usual
 * ones). It fills one EffectContext per transition, calls InitEffect once,
 * then Effect once per frame with `elapsed` set to the time since the
 * previous call, until Effect returns 0:
 *
 *     EffectContext fx = {0};
 *     fx.dstBits = frame;  fx.dstPitch = frame_pitch;
 *     fx.srcBits = incoming; fx.srcPitch = incoming_pitch;
 *     fx.bitsPerPixel = 32; fx.width = 640; fx.height = 480;
 *     fx.type = 3;                          // index in GetDllNames(): RandomDot
 *     if (InitEffect(&fx))
 *         do { fx.elapsed = 1.0f; } while (Effect(&fx));
 *
 * Ownership. The host owns everything: the record, the pictures, the mask
 * and its PixelFormat. The library allocates nothing, opens nothing, starts
 * no thread, keeps no pointer between calls and writes only the output
 * picture and the record; it reads the other pictures and the mask.
 *
 * Time. `elapsed` and `duration` count in one time unit of the host's
 * choosing (a frame, a tenth of a second ...). `position` counts the
 * transition's steps; `rate` is steps per time unit. On each Effect call the
 * new position is position + rate * elapsed (worked in double, rounded once
 * to float, held at totalSteps), and the call draws the whole steps passed
 * on the way there (MaskFade: the state of the step it reaches). So a
 * transition takes totalSteps / rate time units
 * however the host cuts that time into calls, and a call that passes no
 * whole step draws nothing.
 *
 * Pictures. A picture is a pointer to its first byte and a pitch, the bytes
 * from one row's start to the next's (a pitch may exceed the row's pixels;
 * those bytes are left alone, but TBScroll copies whole rows of dstPitch
 * bytes). Pixel (x, y) lies at
 * bits + y * pitch + x * bitsPerPixel / 8. All pictures of a transition
 * share `width`, `height` and `bitsPerPixel` (16, 24 or 32). Keep the same,
 * uncleared output picture for the whole transition: each call draws only
 * what fell due in it. The output is written, never read, so it may be
 * video memory.
 *
 * The records below are an external format. On 32-bit targets they are the
 * fixed little-endian layouts (EffectContext 72 bytes, pointers 4 bytes),
 * checked at compile time. On 64-bit targets the same declarations take
 * native 8-byte pointers and natural alignment (EffectContext 88 bytes).
 *
 * Threads. The library takes no lock. Transitions of the wipes and
 * dissolves on different records may run on different threads at once.
 * MaskFade keeps state for the whole loaded module (below): only one
 * MaskFade transition runs at a time in a loaded module, and no two calls
 * on MaskFade records may overlap.
 *
 * Usable from C99 and C++. All five functions use the platform's default C
 * calling convention (__cdecl on 32-bit Windows).
 *
 *
 * THE EFFECTS
 *
 * The record's `type` names the effect by its index in GetDllNames(). Each
 * effect reads a few host parameters; a parameter left 0 takes the
 * effect's default, written back into the record, and a negative one stays
 * as it is. InitEffect then derives `totalSteps`, `rate` and `stride`, sets
 * `position` to 0 and `flags` as below, and may rewrite parameters: the
 * fields each block lists under "rewrites" no longer hold what the host put
 * there. Fill the record afresh before every InitEffect; between InitEffect
 * and the transition's end change nothing but `elapsed` (Effect reads the
 * rest at every call).
 *
 * LRScroll (QEL_LRSCROLL, 0): a column wipe. The picture is cut into bands
 * of `blockSize` columns; each step copies whole columns of the incoming
 * picture (srcBits) into the output.
 *   blockSize  band width in columns; 0: 16
 *   option     the pattern, read at every Effect call:
 *              QEL_BLINDS: every band opens at once, one column per step,
 *                from its left edge; QEL_BLINDS_REVERSE: from its right edge;
 *              QEL_CASCADE: the bands open one after another from the left,
 *                each a step after its neighbour, a slanted front;
 *              any other value (QEL_CASCADE_REVERSE): the same from the right
 *   duration   time units of a blinds pattern; 0: 45. A cascade takes
 *              totalSteps / blockSize times as long.
 *   derives    totalSteps = blockSize (blinds), blockSize + width / blockSize
 *              + 1 (cascades); stride = 0 (blinds), blockSize (cascades);
 *              rate = blockSize / duration; flags = 0
 *   rewrites   nothing but the defaults
 *
 * TBScroll (QEL_TBSCROLL, 1): the same wipe by rows, the top edge for the
 * left: `blockSize` rows per band, `height` for `width` in totalSteps. A row
 * is copied whole, as `dstPitch` bytes (padding included), whatever `width`
 * and `bitsPerPixel` are.
 *
 * PercentDot (QEL_PERCENTDOT, 2): an ordered dissolve in 4 x 4 tiles. Each of
 * 16 steps copies one pixel position of every tile, in a fixed order that
 * spreads them evenly: a grid after 4 steps, a checkerboard after 8.
 *   blockSize, option, duration   not read: always 4 x 4 tiles over 45 time
 *              units
 *   derives    totalSteps = 16, rate = 16 / 45, flags = 0; stride untouched
 *   rewrites   blockSize = 4; duration = the number of tile columns,
 *              (width + 3) / 4; option = the number of tile rows
 *
 * RandomDot (QEL_RANDOMDOT, 3): a dissolve in S x S tiles whose T = S * S
 * steps each copy, in every tile, the position (k * stride) mod T, with a
 * prime stride that does not divide S (so every position comes once).
 *   blockSize  the tile side S; 0: 8; above 180: 180
 *   option     the stride: n >= 1 asks for entry n % 1000 of the table of
 *              1 and the first 999 primes (2, 3, 5, ... 7907); 0 or less,
 *              or an entry that divides T, draws one from a generator
 *              seeded by the calendar time (whole seconds / 3)
 *   duration   time units of the transition; 0: 45
 *   derives    totalSteps = S * S, stride = the prime, rate = totalSteps /
 *              duration, flags = 0
 *   rewrites   blockSize = S; duration = the number of tile columns,
 *              (width + S - 1) / S; option = the number of tile rows. A
 *              second InitEffect on the same record would read the tile
 *              rows as a stride choice.
 *
 * MaskFade (QEL_MASKFADE, 4): a cross-fade from the background (srcBits) to
 * the overlay (overBits) into the output, each pixel on its own schedule:
 * the pixel of mask byte m starts at step about m * spread / 256, passes
 * from background to overlay over 256 steps, then shows the overlay.
 * Overlay pixels equal to the colour key are never drawn: the output keeps
 * what it held there.
 *   option     the spread less 256, -255 or more (below, InitEffect
 *              refuses the record): -255 fades every pixel at once over 256
 *              steps, 0 starts mask value m at step m, larger values
 *              harden the edge that moves through the mask's grey levels
 *   duration   time units of the transition; 0: 60
 *   mask       the MaskImage: the grey mask and the pictures' PixelFormat
 *   colorKey   the overlay's transparent colour: channel 0 in bits 16..23,
 *              channel 1 in 8..15, channel 2 in 0..7. With a PixelFormat of
 *              16 or 32 bits each channel c is scaled into its channel
 *              mask (c * max / 255, truncated); at 24 bits it is compared
 *              unconverted with b0 << 16 | b1 << 8 | b2 of a pixel's bytes
 *   blockSize  not read
 *   derives    totalSteps = option + 512 (spread + 256), rate = totalSteps /
 *              duration, flags = 9
 *   rewrites   option = the spread (the host's option + 256); stride and
 *              blockSize = a reference to the module-wide level table,
 *              which Effect reads back: they hold no parameter any more
 *   Effect     rewrites duration on every drawing call (with the upper
 *              threshold of the mask values drawn); so `duration` of a
 *              running MaskFade record is the library's
 *   draws      each drawing call blends every other row, the two halves in
 *              turn, for the state of its new step. So the call that
 *              returns 0 leaves half the rows one step short: make one more
 *              call (with the same `elapsed`) after the 0 to draw the final
 *              step into the other rows. Even then, at spread 1 (`option`
 *              -255) with steps finer than about one per call, the upper
 *              threshold wraps near the end and a few pixels of the last
 *              frame may stay a level or two short of the overlay.
 *   module-wide  the level table (refilled by every MaskFade InitEffect),
 *              the lower threshold pending for the next drawing call (reset
 *              by InitEffect) and the row parity (flipped by every drawing
 *              call, never reset) are one copy per loaded module. A second
 *              MaskFade transition, or a frame drawn afresh, in the middle
 *              of another overwrites them: run one MaskFade at a time per
 *              loaded module, its calls one after another.
 *   depth      16, 24 or 32 bits exactly; at any other depth nothing is
 *              drawn while the progress goes on.
 */
#ifndef QEL_EFFECT_CONTEXT_H
#define QEL_EFFECT_CONTEXT_H

#include <stdint.h>

/* QEL_API(type): declares an exported function returning `type`, with the
 * platform's C calling convention. */
#if defined(_WIN32)
#  if defined(QEL_BUILDING_LIBRARY)
#    define QEL_API(type) __declspec(dllexport) type __cdecl
#  else
#    define QEL_API(type) type __cdecl
#  endif
#elif defined(__GNUC__) || defined(__clang__)
#  define QEL_API(type) __attribute__((visibility("default"))) type
#else
#  define QEL_API(type) type
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Effect indices: the record's `type`, the position in GetDllNames(). */
enum {
    QEL_LRSCROLL = 0,   /* column wipe, four patterns by `option` */
    QEL_TBSCROLL = 1,   /* row wipe, four patterns by `option` */
    QEL_PERCENTDOT = 2, /* ordered 4 x 4 tile dissolve */
    QEL_RANDOMDOT = 3,  /* prime-stride tile dissolve */
    QEL_MASKFADE = 4    /* mask-ordered keyed cross-fade */
};

/* Wipe patterns: the `option` of LRScroll and TBScroll. Any value other than
 * 0, 1 and 2 (negative ones too) is the reverse cascade. */
enum {
    QEL_BLINDS = 0,
    QEL_BLINDS_REVERSE = 1,
    QEL_CASCADE = 2,
    QEL_CASCADE_REVERSE = 3
};

/* How a MaskFade picture's pixels split into channels. 28 bytes everywhere.
 * Each mask is one run of contiguous bits starting at its shift; the
 * library reads the masks at 16 and 32 bits and none of them at 24. */
typedef struct PixelFormat {
    uint8_t  reserved0[8];
    int8_t   channelShift0;  /* lowest bit of channelMask0 (used modulo 32) */
    int8_t   channelShift1;
    int8_t   channelShift2;
    uint8_t  reserved1;
    int32_t  bitsPerPixel;   /* 16 or 32 convert the colour key; else none */
    uint32_t channelMask0;   /* e.g. 5-6-5: 0xF800, 0x07E0, 0x001F */
    uint32_t channelMask1;
    uint32_t channelMask2;
} PixelFormat;

/* The grey mask that orders a MaskFade: `height` rows of `pitch` bytes held
 * in the record itself from `bits` on, one byte per pixel, 0 fading first
 * and 255 last. The mask has the pictures' width and height.
 *
 * `bits` is a flexible array member: the record is allocated with its rows,
 * offsetof(MaskImage, bits) + height * pitch bytes, aligned as a pointer.
 * In C:
 *
 *     MaskImage *m = malloc(offsetof(MaskImage, bits) + (size_t)h * pitch);
 *
 * C++ has no flexible array members; GCC, Clang and MSVC accept this one as
 * an extension (their pedantic warnings name it). Never declare a
 * MaskImage variable or copy one by value: that holds no rows. Allocate the
 * bytes, aligned, and point at them:
 *
 *     std::vector<uint64_t> store((offsetof(MaskImage, bits) + h * pitch + 7) / 8);
 *     auto *m = reinterpret_cast<MaskImage *>(store.data());
 *     std::memcpy(reinterpret_cast<uint8_t *>(m) + offsetof(MaskImage, bits), grey, h * pitch);
 */
typedef struct MaskImage {
    int16_t  pitch;
    uint8_t  reserved0[6];
    const PixelFormat *format;
    uint8_t  reserved1[4];
    uint8_t  bits[];         /* row 0, then the other rows, `pitch` bytes apart */
} MaskImage;

/* One transition. Host fills the pictures, `type` and the parameters;
 * InitEffect derives the rest; Effect advances `position`. What each effect
 * reads and rewrites: THE EFFECTS, above. */
typedef struct EffectContext {
    void       *dstBits;     /* output picture: written, never read */
    const void *srcBits;     /* incoming picture (MaskFade: background) */
    const void *overBits;    /* MaskFade: the overlay faded in */
    int32_t  dstPitch;       /* bytes from one row's start to the next's */
    int32_t  srcPitch;
    int32_t  overPitch;
    uint8_t  reserved0[8];   /* never read or written */
    uint32_t colorKey;       /* MaskFade: overlay colour never drawn, 0x00RRGGBB-style channels 0,1,2 */
    const MaskImage *mask;   /* MaskFade: the grey mask and pixel format */
    uint16_t flags;          /* written by InitEffect: 9 for MaskFade, else 0; never read */
    uint16_t type;           /* effect index 0..4 */
    float    elapsed;        /* time since the previous Effect call, >= 0 */
    int16_t  bitsPerPixel;   /* 16, 24 or 32 */
    int16_t  width;
    int16_t  height;
    int16_t  totalSteps;     /* derived: steps of the transition */
    int16_t  stride;         /* derived: cascade band width, RandomDot prime */
    int16_t  blockSize;      /* band size of the wipes, tile size of the dissolves */
    int16_t  option;         /* pattern, stride choice or spread - 256 */
    int16_t  duration;       /* time units of the transition; 0 = default */
    float    position;       /* progress in steps */
    float    rate;           /* steps per time unit */
} EffectContext;

/* GetDllName: the category of the module's effects.
 *
 * Returns "Effect", a string that belongs to the library and stays valid
 * while it is loaded.
 * Thread safety: may be called at any time, from any thread. */
QEL_API(const char *) GetDllName(void);

/* GetDllNames: the effects, in the order of `type`.
 *
 * count: receives 5 when it is not null.
 * Returns the table of the five effect names, "LRScroll", "TBScroll",
 * "PercentDot", "RandomDot", "MaskFade". The table has no terminating null;
 * it and its strings belong to the library and stay valid while it is
 * loaded.
 * Thread safety: may be called at any time, from any thread. */
QEL_API(const char *const *) GetDllNames(int32_t *count);

/* InitEffect: prepares the transition that the record describes, from step
 * 0 (also a record that has run before).
 *
 * ctx: the record, filled afresh: pictures and their geometry, `type` and
 *   the effect's parameters. The picture pointers are not looked at here.
 * Returns 1 when prepared, 0 when refused. A refused record is left
 * entirely untouched (`flags` included); it is refused when `type` is above
 * 4 (read unsigned: 65535 is refused), and for MaskFade when `option` is
 * below -255. Every other record is accepted.
 * Writes the defaults, the derived fields and the rewritten parameters of
 * the effect (THE EFFECTS, above); for MaskFade also the module-wide level
 * table and pending threshold.
 * Thread safety: on different records of the wipes and dissolves, from any
 * threads at once. A MaskFade InitEffect must not overlap another call on a
 * MaskFade record, and starts that module's one MaskFade transition afresh:
 * one that was running loses its level table. */
QEL_API(int32_t) InitEffect(EffectContext *ctx);

/* Effect: advances the transition by `elapsed` and draws the steps that
 * fell due since the previous call, into the output only.
 *
 * ctx: a record that InitEffect accepted, with `elapsed` set before each
 *   call (0 or more) and nothing else changed since.
 * Returns 1 while the transition goes on, 0 once its last step has been
 * drawn (on the call whose new position reaches totalSteps; `position` then
 * keeps its old value) or when the record is refused. A refused record is
 * left untouched: a null `dstBits` or `srcBits`, a `type` above 4, and for
 * MaskFade a null `overBits`, `mask` or `mask->format`. A call after the 0
 * draws that last call's steps once more and returns 0 again.
 * Writes `position`; for MaskFade also `duration` on each drawing call, and
 * the module-wide state (THE EFFECTS, MaskFade).
 * Thread safety: as for InitEffect. The output picture is the record's own:
 * two transitions drawing into one output at once race on its pixels. */
QEL_API(int32_t) Effect(EffectContext *ctx);

/* EndEffect: marks the transition complete.
 *
 * ctx: a record after InitEffect.
 * Sets `position` to `totalSteps`, then makes one Effect call on the record
 * and returns its result: 0 for a record Effect refuses, otherwise 1. With
 * `elapsed` 0 or more that call finds no step due and draws nothing, so
 * steps not yet drawn stay undrawn, and later Effect calls draw nothing and
 * return 1.
 * Thread safety: as for Effect. */
QEL_API(int32_t) EndEffect(EffectContext *ctx);

#ifdef __cplusplus
} /* extern "C" */
#endif

/* The fixed 32-bit layout. */
#if UINTPTR_MAX == 0xFFFFFFFFu
#  if defined(__cplusplus)
#    define QEL_STATIC_ASSERT(c, m) static_assert(c, m)
#  else
#    define QEL_STATIC_ASSERT(c, m) _Static_assert(c, m)
#  endif
#  if defined(__cplusplus) || (defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L)
#    include <stddef.h>
#    define QEL_AT(rec, field, off) QEL_STATIC_ASSERT(offsetof(rec, field) == off, #rec "." #field " at " #off)
QEL_AT(EffectContext, dstBits, 0);      QEL_AT(EffectContext, srcBits, 4);
QEL_AT(EffectContext, overBits, 8);     QEL_AT(EffectContext, dstPitch, 12);
QEL_AT(EffectContext, srcPitch, 16);    QEL_AT(EffectContext, overPitch, 20);
QEL_AT(EffectContext, reserved0, 24);   QEL_AT(EffectContext, colorKey, 32);
QEL_AT(EffectContext, mask, 36);        QEL_AT(EffectContext, flags, 40);
QEL_AT(EffectContext, type, 42);        QEL_AT(EffectContext, elapsed, 44);
QEL_AT(EffectContext, bitsPerPixel, 48); QEL_AT(EffectContext, width, 50);
QEL_AT(EffectContext, height, 52);      QEL_AT(EffectContext, totalSteps, 54);
QEL_AT(EffectContext, stride, 56);      QEL_AT(EffectContext, blockSize, 58);
QEL_AT(EffectContext, option, 60);      QEL_AT(EffectContext, duration, 62);
QEL_AT(EffectContext, position, 64);    QEL_AT(EffectContext, rate, 68);
QEL_STATIC_ASSERT(sizeof(EffectContext) == 72, "EffectContext is 72 bytes");
QEL_AT(MaskImage, pitch, 0);            QEL_AT(MaskImage, format, 8);
QEL_AT(MaskImage, bits, 16);
QEL_AT(PixelFormat, channelShift0, 8);  QEL_AT(PixelFormat, channelShift1, 9);
QEL_AT(PixelFormat, channelShift2, 10); QEL_AT(PixelFormat, bitsPerPixel, 12);
QEL_AT(PixelFormat, channelMask0, 16);  QEL_AT(PixelFormat, channelMask1, 20);
QEL_AT(PixelFormat, channelMask2, 24);
QEL_STATIC_ASSERT(sizeof(PixelFormat) == 28, "PixelFormat is 28 bytes");
#    undef QEL_AT
#  endif
#  undef QEL_STATIC_ASSERT
#endif

#endif /* QEL_EFFECT_CONTEXT_H */
