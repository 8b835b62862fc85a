// The browsers the browser test drives, headless, through puppeteer-core:
// Debian's chromium (over the DevTools protocol) and firefox-esr (over
// WebDriver BiDi), with the options that the browser test and the benchmark
// start them with. Neither is downloaded: the system's own are used.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import puppeteer from 'puppeteer-core';

// Where each browser is, and the environment variable that names another.
export const browsers = {
  chromium: { executable: process.env.KINEMA_CHROMIUM || '/usr/bin/chromium' },
  firefox: { executable: process.env.KINEMA_FIREFOX || '/usr/bin/firefox-esr' },
};

// Why `name` cannot be started here ("" when it can).
export function missing(name) {
  const { executable } = browsers[name];
  return fs.existsSync(executable) ? '' : `${executable} is not installed (scripts/install-deps.sh web installs it)`;
}

export async function launch(name = 'chromium') {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), `kinema-${name}-`));
  let browser;
  if (name === 'firefox') {
    browser = await puppeteer.launch({ browser: 'firefox', executablePath: browsers.firefox.executable, headless: true,
                                       userDataDir: profile });
  } else {
    const args = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
                  '--disable-component-update', '--disable-sync', `--user-data-dir=${profile}`];
    if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
    browser = await puppeteer.launch({ executablePath: browsers.chromium.executable, headless: true, args,
                                       userDataDir: profile });
  }
  return {
    browser,
    async close() {
      await browser.close();
      fs.rmSync(profile, { recursive: true, force: true });
    },
  };
}
