// Runs inside the game's module before it starts. The data folder (/save: the player's record,
// the log, the window's and the analytics files) lives in the browser's IndexedDB: it is read
// back before the game's first frame, and written back after each save (one write at a time; a
// save during a write is written right after it) and when the page is hidden or closed.
Module['preRun'] = Module['preRun'] || [];
Module['preRun'].push(function () {
  FS.mkdir('/save');
  FS.mount(IDBFS, {}, '/save');
  addRunDependency('mirendal-save');
  FS.syncfs(true, function (err) {
    if (err) console.warn('mirendal: the saved data could not be read back: ' + err);
    removeRunDependency('mirendal-save');
  });
});

Module['mirendalPersist'] = (function () {
  var busy = false;
  var again = false;
  function write() {
    busy = true;
    FS.syncfs(false, function (err) {
      busy = false;
      if (err) console.warn('mirendal: the saved data could not be written: ' + err);
      Module['mirendalPersisted'] = (Module['mirendalPersisted'] || 0) + 1;
      if (again) {
        again = false;
        write();
      }
    });
  }
  return function () {
    if (busy) {
      again = true;
      return;
    }
    write();
  };
})();

if (typeof document !== 'undefined') {
  document.addEventListener('visibilitychange', function () {
    if (document.visibilityState === 'hidden' && typeof FS !== 'undefined' && FS.syncfs)
      Module['mirendalPersist']();
  });
  window.addEventListener('pagehide', function () {
    if (typeof FS !== 'undefined' && FS.syncfs) Module['mirendalPersist']();
  });
}

// What the page shows (the scene, the attempt's state, the buttons and their rectangles in the
// canvas's pixels), for the page's own scripts and the browser test.
Module['mirendalPageState'] = function () {
  if (!Module['mirendalGame']) return null;
  var p = Module['_mirendal_page_state'](Module['mirendalGame']);
  var text = UTF8ToString(p);
  Module['_free'](p);
  return JSON.parse(text);
};
