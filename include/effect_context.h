/* effect_context.h - the whole public surface of QEL_EffectDLL.
 *
 * A host fills one EffectContext per transition, calls InitEffect once, then
 * Effect once per frame with `elapsed` set to the time since the previous
 * call, until Effect returns 0:
 *
 *     EffectContext fx = {0};
 *     fx.dstBits = frame;  fx.dstPitch = frame_pitch;
 *     fx.srcBits = incoming; fx.srcPitch = incoming_pitch;
 *     fx.bitsPerPixel = 32; fx.width = 640; fx.height = 480;
 *     fx.type = 3;                          // index in GetDllNames(): RandomDot
 *     if (InitEffect(&fx))
 *         do { fx.elapsed = 1.0f; } while (Effect(&fx));
 *
 * The library allocates nothing, keeps no pointer between calls and writes
 * only the output picture and the record. InitEffect rewrites some host
 * parameters in place, so fill the record afresh before every InitEffect.
 *
 * The records below are an external format. On 32-bit targets they are the
 * fixed little-endian layouts (EffectContext 72 bytes, pointers 4 bytes),
 * checked at compile time. On 64-bit targets the same declarations take
 * native 8-byte pointers and natural alignment (EffectContext 88 bytes).
 *
 * Usable from C99 and C++. All five functions use the platform's default C
 * calling convention (__cdecl on 32-bit Windows).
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

/* How a MaskFade picture's pixels split into channels. 28 bytes everywhere. */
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
 * in the record itself from `bits` on (a flexible array member). Allocate
 * offsetof(MaskImage, bits) + height * pitch bytes. */
typedef struct MaskImage {
    int16_t  pitch;
    uint8_t  reserved0[6];
    const PixelFormat *format;
    uint8_t  reserved1[4];
    uint8_t  bits[];         /* row 0, then the other rows, `pitch` bytes apart */
} MaskImage;

/* One transition. Host fills the pictures, `type` and the parameters;
 * InitEffect derives the rest; Effect advances `position`. */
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
    uint16_t flags;          /* written by InitEffect: 9 for MaskFade, else 0 */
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

/* The category name, "Effect". May be called at any time. */
QEL_API(const char *) GetDllName(void);

/* Stores 5 in *count (when count is not null) and returns the table of the
 * five effect names, indexed by `type`. The table has no terminating null;
 * it and its strings belong to the library and stay valid while it is
 * loaded. May be called at any time. */
QEL_API(const char *const *) GetDllNames(int32_t *count);

/* Prepares the transition that the record describes, from step 0.
 *
 * Returns 1 when prepared, 0 when refused. A refused record is left
 * entirely untouched (`flags` included); it is refused when `type` is above
 * 4 (read unsigned: 65535 is refused), and for MaskFade when `option` is
 * below -255. Every other record is accepted: the picture pointers are not
 * looked at here.
 *
 * InitEffect rewrites host parameters in place (defaults for 0, tile counts
 * in `duration` and `option` for the dissolves, the spread in `option` for
 * MaskFade ...), so fill the record afresh before every InitEffect. */
QEL_API(int32_t) InitEffect(EffectContext *ctx);

/* Advances the transition by `elapsed` (set it before each call) and draws
 * the steps that fell due since the previous call, into the output only.
 *
 * Returns 1 while the transition goes on, 0 once its last step has been
 * drawn or when the record is refused. A refused record is left untouched:
 * a null `dstBits` or `srcBits`, a `type` above 4, and for MaskFade a null
 * `overBits`, `mask` or `mask->format`.
 *
 * Keep the same, uncleared output picture for the whole transition: each
 * call draws only what fell due in it. The output is only ever written,
 * never read, so it may be video memory; the other pictures and the mask
 * are only read.
 *
 * MaskFade draws every other row on each drawing call, the two halves in
 * turn, so the call that returns 0 leaves half the rows one step short: make
 * one more call (with the same `elapsed`) after the 0 to draw the final step
 * into the other rows. Even then, at spread 1 (`option` -255) with steps
 * finer than about one per call, the upper threshold wraps near the end and
 * a few pixels of the last frame may stay a level or two short of the
 * overlay. MaskFade keeps module-wide state: only one MaskFade transition
 * runs at a time in a loaded module, and its calls must not overlap. */
QEL_API(int32_t) Effect(EffectContext *ctx);

/* Marks the transition complete (`position` = `totalSteps`), then makes one
 * Effect call on the record and returns its result: 0 for a record Effect
 * refuses, otherwise 1. With `elapsed` 0 or more that call finds no step
 * due and draws nothing, so steps not yet drawn stay undrawn. May follow
 * InitEffect at any time. */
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
