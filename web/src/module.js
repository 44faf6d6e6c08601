// module.js - loads QEL_EffectDLL.wasm and gives each view its own instance.
//
// The module is a 32-bit host's library: every record it reads lives in its
// own linear memory, at 4-byte pointers. The page owns that memory above what
// the module was built with: it grows the memory and hands out space there for
// records, pictures and masks (the library itself allocates nothing).
//
// Imports: the library's only service from the system is the calendar clock
// (RandomDot seeds its generator with time()), which arrives as the WASI call
// clock_time_get. Any other WASI import the C library may ask for is answered
// with ENOSYS, and proc_exit throws, so a surprise shows instead of hanging.

const WASI_ESUCCESS = 0;
const WASI_EBADF = 8;
const WASI_ENOSYS = 52;
const PAGE = 65536;

let compiled = null;

/** Fetches and compiles the module once; later calls reuse it. */
export function compileModule(url) {
  if (!compiled) {
    compiled = fetch(url)
      .then((r) => {
        if (!r.ok) throw new Error(`${url}: HTTP ${r.status}`);
        return r.arrayBuffer();
      })
      .then((bytes) => WebAssembly.compile(bytes));
  }
  return compiled;
}

function wasiShims(memoryOf) {
  // No environment and no arguments: both counts and sizes are 0.
  const noStrings = (countPtr, sizePtr) => {
    const dv = new DataView(memoryOf().buffer);
    dv.setUint32(countPtr, 0, true);
    dv.setUint32(sizePtr, 0, true);
    return WASI_ESUCCESS;
  };
  return {
    clock_time_get(clockId, precision, timePtr) {
      // Realtime and monotonic alike: nanoseconds since the epoch.
      const ns = BigInt(Date.now()) * 1000000n;
      new DataView(memoryOf().buffer).setBigUint64(timePtr, ns, true);
      return WASI_ESUCCESS;
    },
    fd_write() { return WASI_EBADF; },
    fd_close() { return WASI_EBADF; },
    fd_seek() { return WASI_EBADF; },
    fd_fdstat_get() { return WASI_EBADF; },
    environ_sizes_get: noStrings,
    environ_get() { return WASI_ESUCCESS; },
    args_sizes_get: noStrings,
    args_get() { return WASI_ESUCCESS; },
    proc_exit(code) { throw new Error(`QEL_EffectDLL called proc_exit(${code})`); },
  };
}

/** One loaded library: its exports, its memory, and the page's space in it. */
export class QelModule {
  constructor(instance) {
    this.exports = instance.exports;
    this.memory = instance.exports.memory;
    // Everything below the current end belongs to the module (data, stack).
    this.top = this.memory.buffer.byteLength;
  }

  /** Reserves `size` bytes, aligned, in the module's memory; never freed. */
  alloc(size, align = 16) {
    const start = Math.ceil(this.top / align) * align;
    const end = start + size;
    const have = this.memory.buffer.byteLength;
    if (end > have) this.memory.grow(Math.ceil((end - have) / PAGE));
    this.top = end;
    return start;
  }

  // Views are made afresh: growing the memory detaches the old buffer.
  get u8() { return new Uint8Array(this.memory.buffer); }
  get dv() { return new DataView(this.memory.buffer); }

  cString(ptr) {
    const u8 = this.u8;
    let end = ptr;
    while (u8[end] !== 0) end++;
    return new TextDecoder().decode(u8.subarray(ptr, end));
  }

  /** GetDllName and GetDllNames, read back as JS strings. */
  catalogue() {
    const countPtr = this.alloc(4, 4);
    const table = this.exports.GetDllNames(countPtr) >>> 0;
    const count = this.dv.getInt32(countPtr, true);
    const names = [];
    for (let i = 0; i < count; i++) names.push(this.cString(this.dv.getUint32(table + 4 * i, true)));
    return { category: this.cString(this.exports.GetDllName() >>> 0), names };
  }
}

/** A fresh instance with its own memory and its own module-wide state. */
export async function loadModule(url) {
  const module = await compileModule(url);
  let memory = null;
  const shims = { wasi_snapshot_preview1: wasiShims(() => memory) };
  const imports = {};
  for (const imp of WebAssembly.Module.imports(module)) {
    if (imp.kind !== 'function') throw new Error(`unexpected import ${imp.module}.${imp.name} (${imp.kind})`);
    imports[imp.module] ??= {};
    imports[imp.module][imp.name] = shims[imp.module]?.[imp.name] ?? (() => WASI_ENOSYS);
  }
  const instance = await WebAssembly.instantiate(module, imports);
  memory = instance.exports.memory;
  return new QelModule(instance);
}
