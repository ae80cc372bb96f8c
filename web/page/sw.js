// Keeps the game's files and the songs it downloaded for play without a network: every
// GET of this site is answered from the cache when the network fails, and the cache
// takes each answer the network gives.
'use strict';
const CACHE = 'quorvan-@VERSION@';
const CORE = ['./', 'index.html', 'page.js', 'quorvan.js', 'quorvan.wasm', 'quorvan.worker.js',
              'quorvan.data', 'manifest.webmanifest', 'icon-192.png', 'icon-512.png'];

self.addEventListener('install', (e) => {
  e.waitUntil(caches.open(CACHE).then((c) => c.addAll(CORE)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (e) => {
  e.waitUntil(caches.keys()
    .then((keys) => Promise.all(keys.filter((k) => k.startsWith('quorvan-') && k !== CACHE).map((k) => caches.delete(k))))
    .then(() => self.clients.claim()));
});

self.addEventListener('fetch', (e) => {
  const req = e.request;
  if (req.method !== 'GET' || !req.url.startsWith('http')) return;
  e.respondWith(fetch(req).then((res) => {
    if (res.ok && (res.type === 'basic' || res.type === 'cors')) {
      const copy = res.clone();
      caches.open(CACHE).then((c) => c.put(req, copy));
    }
    return res;
  }).catch(() => caches.match(req, {ignoreSearch: req.mode === 'navigate'})
    .then((hit) => hit || Response.error())));
});
