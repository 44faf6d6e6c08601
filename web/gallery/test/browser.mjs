// browser.mjs - Debian's Chromium, headless, driven by playwright-core, for
// the test files: one server on a free loopback port, one browser, and for
// the gallery one page with its console errors gathered.
//
// Environment: QEL_CHROMIUM overrides /usr/bin/chromium.
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { chromium } from 'playwright-core';
import { REPO_ROOT, startServer } from '../tools/static-server.mjs';

const CHROMIUM = process.env.QEL_CHROMIUM ?? '/usr/bin/chromium';
export const HOST_WASM = join(REPO_ROOT, 'build/wasm/bin/qel_host.wasm');

/** The browser, with a server of `root` (the repository by default); close() ends both. */
export async function launch({ root } = {}) {
  if (!existsSync(CHROMIUM)) throw new Error(`${CHROMIUM} not found: install Debian's chromium (scripts/setup.sh)`);
  const { server, url } = await startServer(root ? { root } : {});
  const browser = await chromium.launch({
    executablePath: CHROMIUM,
    headless: true,
    // The sandbox cannot start as root; everywhere else it stays on.
    chromiumSandbox: process.getuid?.() !== 0,
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
  const close = async () => {
    await browser.close();
    await new Promise((ok) => server.close(ok));
  };
  return { browser, url, close };
}

/** Opens the gallery and waits until it is ready; close() ends it all (the
 * browser stays at hand for pages of a test's own). */
export async function openGallery() {
  if (!existsSync(HOST_WASM)) throw new Error(`${HOST_WASM} not found: build the wasm preset first`);
  const { browser, url, close } = await launch();
  const page = await browser.newPage({ viewport: { width: 1400, height: 1000 } });
  const consoleErrors = [];
  page.on('console', (m) => { if (m.type() === 'error') consoleErrors.push(m.text()); });
  page.on('pageerror', (e) => consoleErrors.push(e.message));
  await page.goto(`${url}/web/gallery/`);
  await page.waitForSelector('body[data-ready="1"]', { timeout: 20000 });
  return { browser, page, consoleErrors, close };
}
