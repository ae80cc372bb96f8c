// Runs inside the program's module before main: the persistent folders on IndexedDB, read
// back before the start, and written through while the game runs.
Module['preRun'] = Module['preRun'] || [];
Module['preRun'].push(function () {
  ENV.HOME = '/home/web';
  ENV.QV_ASSETS_DIR = '/assets';
  for (const dir of ['/data', '/cache']) {
    FS.mkdir(dir);
    FS.mount(IDBFS, {}, dir);
  }
  addRunDependency('qv-stored');
  FS.syncfs(true, function (err) {
    if (err) console.error('quorvan: cannot read the stored progress: ' + err);
    removeRunDependency('qv-stored');
  });
  // Written through: the files that changed go to IndexedDB within a second, and at once
  // when the page is hidden or left.
  let busy = false, again = false;
  function store() {
    if (busy) { again = true; return; }
    busy = true;
    FS.syncfs(false, function (err) {
      busy = false;
      if (err) console.error('quorvan: cannot store the progress: ' + err);
      if (Module['quorvanStored']) Module['quorvanStored'](err);
      if (again) { again = false; store(); }
    });
  }
  Module['quorvanStore'] = store;
  setInterval(store, 1000);
  document.addEventListener('visibilitychange', function () { if (document.hidden) store(); });
  window.addEventListener('pagehide', store);
});
