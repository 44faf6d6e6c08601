// package-install.mjs - the npm package as a user gets it: the package
// folder (web/package) and the built qel_host.wasm staged together,
// `npm pack`ed into a tarball under build/npm, and that tarball installed
// with `npm install --offline` into a fresh folder. Returns the folder.
// The tarball carries the project's version, from the top CMakeLists.txt.
import { execFileSync } from 'node:child_process';
import { cpSync, existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { REPO_ROOT } from '../tools/static-server.mjs';
import { HOST_WASM } from './browser.mjs';

const NPM_DIR = join(REPO_ROOT, 'build/npm');

export function packTarball() {
  if (!existsSync(HOST_WASM)) throw new Error(`${HOST_WASM} not found: build the wasm preset first`);
  const stage = join(NPM_DIR, 'stage');
  rmSync(NPM_DIR, { recursive: true, force: true });
  mkdirSync(stage, { recursive: true });
  cpSync(join(REPO_ROOT, 'web/package'), stage, { recursive: true });
  cpSync(HOST_WASM, join(stage, 'qel_host.wasm'));
  const version = /project\(\S+\s+VERSION\s+(\S+)/.exec(readFileSync(join(REPO_ROOT, 'CMakeLists.txt'), 'utf8'))?.[1];
  if (!version) throw new Error('no project version in CMakeLists.txt');
  const manifest = JSON.parse(readFileSync(join(stage, 'package.json'), 'utf8'));
  writeFileSync(join(stage, 'package.json'), `${JSON.stringify({ ...manifest, version }, null, 2)}\n`);
  execFileSync('npm', ['pack', '--pack-destination', NPM_DIR, '--loglevel=error'], { cwd: stage, stdio: 'pipe' });
  const tarball = readdirSync(NPM_DIR).find((f) => /^qel-effect-.*\.tgz$/.test(f));
  if (!tarball) throw new Error('npm pack made no tarball');
  return join(NPM_DIR, tarball);
}

/** A fresh folder with the tarball installed; remove() deletes it. */
export function installFresh(tarball) {
  const folder = mkdtempSync(join(tmpdir(), 'qel-npm-'));
  execFileSync('npm', ['init', '-y'], { cwd: folder, stdio: 'pipe' });
  execFileSync('npm', ['install', '--offline', '--no-audit', '--no-fund', '--loglevel=error', tarball],
    { cwd: folder, stdio: 'pipe' });
  return { folder, remove: () => rmSync(folder, { recursive: true, force: true }) };
}
