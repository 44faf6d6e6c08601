/* Compiles the public header as C11, so that its static_asserts on the
 * 32-bit record offsets are also checked by the C compiler that hosts use
 * (the library itself checks them as C++). Nothing here runs. */
#include "effect_context.h"

typedef int qel_layout_checked; /* a translation unit may not be empty */
