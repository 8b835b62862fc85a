// Keeps the page's files so that it starts and plays offline once loaded:
// from the cache first, refreshed from the network when it answers.
const CACHE = 'kinema-v1';
const FILES = ['./', 'index.html', 'kinema.css', 'kinema.js', 'kinema.wasm', 'kinema-page.js', 'sound-worklet.js',
               'manifest.webmanifest', 'icon.svg'];

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(FILES)).then(() => self.skipWaiting()));
});
self.addEventListener('activate', (event) => { event.waitUntil(self.clients.claim()); });
self.addEventListener('fetch', (event) => {
  if (event.request.method !== 'GET') return;
  event.respondWith(caches.open(CACHE).then(async (cache) => {
    const kept = await cache.match(event.request, { ignoreSearch: true });
    const fresh = fetch(event.request).then((answer) => {
      if (answer.ok) cache.put(event.request, answer.clone());
      return answer;
    }).catch(() => kept);
    return kept || fresh;
  }));
});
