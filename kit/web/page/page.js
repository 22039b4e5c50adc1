// The page around the spinner: starts the program with the query string as its
// command line and brelvo.bmp (with brelvo_a.bmp) from beside the page as its
// working directory's pictures, mirrors its log to the console and offers it as
// a download, shows its exit code, and starts it again on a picture dropped or
// chosen. Each run is a fresh instance of the module (createBrelvo).
'use strict';

(function() {
  const canvas = document.getElementById('canvas');
  const statusLine = document.getElementById('status');
  const noticeLine = document.getElementById('notice');
  const messages = document.getElementById('messages');
  const logLink = document.getElementById('log');
  const LOG = '/AppLog.txt';

  // What the kit's browser side (library_web_kit.js) uses of the page.
  const page = {
    canvas: canvas,
    screen: document.getElementById('screen'),
    notice: function(text) {
      noticeLine.textContent = text;
      noticeLine.hidden = !text;
    },
  };

  let current = null;  // the running instance's Module, or the last one's
  let running = false;
  let next = null;     // pictures for the run after the current one ends
  let mirrored = 0;    // bytes of the log already copied to the console

  // window.brelvo: what a test or a curious user can ask of the page.
  const state = {
    exitCode: null,
    log: logText,
    presented: function() { return current && current.presented || 0; },
  };
  window.brelvo = state;

  function setStatus(text) {
    statusLine.textContent = text;
  }

  function say(line) {
    messages.textContent += line + '\n';
  }

  // The query string is the raw command-line text, where '+' stands for a space.
  function commandLine() {
    const query = location.search.slice(1).replace(/\+/g, ' ');
    try {
      return decodeURIComponent(query);
    } catch (error) {
      return query;
    }
  }

  function logBytes() {
    try {
      return current ? current.FS.readFile(LOG) : new Uint8Array(0);
    } catch (error) {
      return new Uint8Array(0);
    }
  }

  function logText() {
    return new TextDecoder().decode(logBytes());
  }

  // Each line the program adds to its log (one write a line, to the file it
  // keeps open), once the program lets the browser run (between frames), so
  // mirroring takes nothing from the program's own time.
  let mirrorDue = false;
  function noteLogWritten(path) {
    if (path !== LOG || mirrorDue) return;
    mirrorDue = true;
    Promise.resolve().then(mirrorLog);
  }

  function mirrorLog() {
    mirrorDue = false;
    const bytes = logBytes();
    if (bytes.length < mirrored) mirrored = 0;  // started afresh
    const added = new TextDecoder().decode(bytes.subarray(mirrored));
    const end = added.lastIndexOf('\r\n');
    if (end < 0) return;
    for (const line of added.slice(0, end).split('\r\n')) console.log('AppLog.txt: ' + line);
    mirrored += new TextEncoder().encode(added.slice(0, end + 2)).length;
  }

  // The log as it stands, CR LF and all, as a download.
  logLink.addEventListener('click', function() {
    if (logLink.href.startsWith('blob:')) URL.revokeObjectURL(logLink.href);
    logLink.href = URL.createObjectURL(new Blob([logBytes()], {type: 'text/plain'}));
  });

  async function besideThePage(name) {
    try {
      const response = await fetch(name, {cache: 'no-store'});
      return response.ok ? new Uint8Array(await response.arrayBuffer()) : null;
    } catch (error) {
      return null;
    }
  }

  function ended(code, why) {
    running = false;
    mirrorLog();
    page.notice('');
    if (code === null) {
      setStatus('brelvo stopped: ' + why + '.');
    } else {
      state.exitCode = code & 0xFF;  // -1 is 255, as a shell shows it
      setStatus('brelvo ended with exit code ' + state.exitCode + '.');
    }
    if (next) {
      const files = next;
      next = null;
      start(files);
    }
  }

  async function start(files) {
    if (typeof WebAssembly !== 'object') {
      setStatus('cannot start: this browser does not run WebAssembly');
      return;
    }
    const text = commandLine();
    const module = {
      arguments: text === '' ? [] : [text],
      thisProgram: 'brelvo',
      page: page,
      print: function(line) { console.log(line); say(line); },
      printErr: function(line) { console.error(line); say(line); },
      preRun: [function(m) {
        for (const name in files) m.FS.writeFile('/' + name, files[name]);
        m.FS.trackingDelegate['onWriteToFile'] = noteLogWritten;
      }],
      onExit: function(code) { ended(code); },
      onAbort: function(what) { ended(null, what); },
    };
    current = module;
    running = true;
    mirrored = 0;
    state.exitCode = null;
    messages.textContent = '';
    setStatus('Running.');
    try {
      await createBrelvo(module);
    } catch (error) {
      running = false;
      setStatus('cannot start: ' + (error && error.message ? error.message : error));
    }
  }

  // The picture, and its companion when a second file is named like one: "_a"
  // before the last dot of the picture's name.
  function companionName(name) {
    const dot = name.lastIndexOf('.');
    return dot < 0 ? name + '_a' : name.slice(0, dot) + '_a' + name.slice(dot);
  }

  async function choose(fileList) {
    const chosen = Array.from(fileList);
    const names = chosen.map(function(file) { return file.name; });
    const picture = chosen.find(function(file) {
      return !names.some(function(other) { return other !== file.name && companionName(other) === file.name; });
    });
    if (!picture) return;
    const companion = chosen.find(function(file) { return file.name === companionName(picture.name); });
    const files = {'brelvo.bmp': new Uint8Array(await picture.arrayBuffer())};
    if (companion) files['brelvo_a.bmp'] = new Uint8Array(await companion.arrayBuffer());
    if (running) {
      // The running copy ends as if its window were closed; then the new one starts.
      next = files;
      if (current.requestClose) current.requestClose();
    } else {
      start(files);
    }
  }

  document.getElementById('picture').addEventListener('change', function(event) {
    choose(event.target.files);
    event.target.value = '';
  });
  document.addEventListener('dragover', function(event) {
    event.preventDefault();
    document.body.classList.add('dragging');
  });
  document.addEventListener('dragleave', function() {
    document.body.classList.remove('dragging');
  });
  document.addEventListener('drop', function(event) {
    event.preventDefault();
    document.body.classList.remove('dragging');
    if (event.dataTransfer && event.dataTransfer.files.length) choose(event.dataTransfer.files);
  });

  (async function() {
    const files = {};
    for (const name of ['brelvo.bmp', 'brelvo_a.bmp']) {
      const bytes = await besideThePage(name);
      if (bytes) files[name] = bytes;
    }
    canvas.focus();
    start(files);
  })();
})();
