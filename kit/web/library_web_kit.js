// The browser's side of the web platform: the canvas, the animation-frame wait,
// focus and visibility, full screen after a gesture, the one-copy lock and the
// browser's PNG and JPEG decoders. Linked with --js-library; the C++ side is
// kit/web/*.cpp. The functions that wait are listed in ASYNCIFY_IMPORTS
// (kit/CMakeLists.txt), so the program's blocking loop sleeps in them while the
// browser runs.
//
// The page (kit/web/page/page.js) hands over `Module.page`: the canvas, the
// element that goes full screen, and a place for notices.

mergeInto(LibraryManager.library, {
  $webKit: {
    context: null,
    image: null,        // ImageData over the wasm memory, remade when that grows
    imagePointer: 0,
    releaseLock: null,  // resolves the promise that holds the one-copy lock
    presentWake: null,  // ends the present that waits for an animation frame
    presentListening: false,
    wakeHold: null,     // ends a hold early (the page asked the program to close)
    fullScreenWanted: false,
    ratioWatch: null,   // the media query that hears of the next devicePixelRatio

    active: function() {
      return document.visibilityState === 'visible' && document.hasFocus();
    },

    // Resumes the program where it sleeps in one of the waits below. When it
    // then ends (main's end, or exit for a second copy), emscripten unwinds the
    // resumed stack by throwing its ExitStatus, which would reach the browser's
    // console as an uncaught exception: a crash, to a web developer. The exit
    // code has reached the page through onExit before that throw, so the throw
    // has done its work here; anything else thrown is a real fault and goes on.
    resume: function(wakeUp, value) {
      try {
        wakeUp(value);
      } catch (error) {
        if (!(error instanceof ExitStatus)) throw error;
      }
    },

    // Asyncify.handleAsync, resuming through resume: its own wake-up runs in a
    // promise's callback, where the ExitStatus would be an unhandled rejection.
    sleepOn: function(start) {
      return Asyncify.handleSleep(function(wakeUp) {
        start().then(function(value) { webKit.resume(wakeUp, value); });
      });
    },

    // Resolves on the next event that may change active(), or a close request.
    nextFocusChange: function() {
      return new Promise(function(resolve) {
        var done = function() {
          window.removeEventListener('focus', done);
          window.removeEventListener('blur', done);
          document.removeEventListener('visibilitychange', done);
          webKit.wakeHold = null;
          resolve();
        };
        window.addEventListener('focus', done);
        window.addEventListener('blur', done);
        document.addEventListener('visibilitychange', done);
        webKit.wakeHold = done;
      });
    },

    // Each frame pixel a whole number of device pixels, nearest-neighbour, so
    // every pixel stays a block of one colour: in the page, as many as the
    // display's pixel ratio holds whole; in full screen, as many as fit, centred
    // on the full-screen element's black.
    fitCanvas: function() {
      var page = Module['page'];
      var ratio = window.devicePixelRatio || 1;
      var scale = Math.max(1, Math.floor(ratio));
      var inPage = document.fullscreenElement !== page.screen;
      if (!inPage) {
        scale = Math.max(1, Math.floor(Math.min(page.screen.clientWidth * ratio / 640,
                                                page.screen.clientHeight * ratio / 480)));
        page.notice('');
      } else if (webKit.fullScreenWanted) {
        page.notice('Click the picture or press a key for full screen.');
      }
      // Layout counts in 64ths of a CSS pixel: rounded up, so that at a ratio
      // such as 1.5 the canvas is not a device pixel short, which would drop a row.
      page.canvas.style.width = webKit.layoutPixels(640 * scale / ratio) + 'px';
      page.canvas.style.height = webKit.layoutPixels(480 * scale / ratio) + 'px';
      page.screen.style.marginLeft = page.screen.style.marginTop = '';
      if (inPage) webKit.onDevicePixel(page.screen, page.canvas, ratio);
    },

    layoutPixels: function(cssPixels) {
      return Math.ceil(cssPixels * 64 - 1e-6) / 64;
    },

    // At a fractional ratio the page may put the canvas between two device
    // pixels (15 CSS pixels are 22.5 at 1.5), and the browser would blend its
    // edges; the smallest nudge, in layout's 64ths, that puts it on one.
    onDevicePixel: function(box, canvas, ratio) {
      var where = canvas.getBoundingClientRect();
      var nudge = function(at) {
        for (var k = 0; k < 64 * 16; ++k) {
          var device = (at + k / 64) * ratio;
          if (Math.abs(device - Math.round(device)) < 1e-6) return k / 64;
        }
        return 0;
      };
      box.style.marginLeft = nudge(where.left + window.scrollX) + 'px';
      box.style.marginTop = nudge(where.top + window.scrollY) + 'px';
    },

    // A window dragged to a monitor of another density, or the page zoomed: the
    // canvas is fitted again at once. A query matches one ratio only, so each
    // change listens afresh for the next.
    watchRatio: function() {
      webKit.unwatchRatio();
      var query = window.matchMedia('(resolution: ' + (window.devicePixelRatio || 1) + 'dppx)');
      var onChange = function() {
        webKit.fitCanvas();
        webKit.watchRatio();
      };
      query.addEventListener('change', onChange);
      webKit.ratioWatch = {query: query, onChange: onChange};
    },

    unwatchRatio: function() {
      if (!webKit.ratioWatch) return;
      webKit.ratioWatch.query.removeEventListener('change', webKit.ratioWatch.onChange);
      webKit.ratioWatch = null;
    },

    // Browsers give full screen only inside a click or a key press.
    armFullScreen: function() {
      var page = Module['page'];
      var onGesture = function() {
        if (!webKit.fullScreenWanted || document.fullscreenElement) return;
        var asked = page.screen.requestFullscreen({navigationUI: 'hide'});
        asked.then(function() {
          // Escape then reaches the page, where the browser allows it (Chromium).
          if (navigator.keyboard && navigator.keyboard.lock) {
            navigator.keyboard.lock(['Escape']).catch(function() {});
          }
        }, function(error) {
          page.notice('The browser refused full screen: ' + error.message);
        });
      };
      page.screen.addEventListener('pointerdown', onGesture);
      window.addEventListener('keydown', onGesture, true);
    },
  },

  web_kit_set_caption__deps: ['$webKit'],
  web_kit_set_caption: function(text) {
    document.title = UTF8ToString(text);
  },

  // 0 when the canvas is ready; otherwise the reason, malloc'd, for the caller to free.
  web_kit_open__deps: ['$webKit', 'malloc'],
  web_kit_open: function(fullScreen) {
    var why = null;
    var page = Module['page'];
    if (!page || !page.canvas) {
      why = 'the page has no canvas';
    } else if (typeof createImageBitmap !== 'function') {
      why = 'the browser has no image decoder (createImageBitmap)';
    } else {
      page.canvas.width = 640;
      page.canvas.height = 480;
      webKit.context = page.canvas.getContext('2d', {alpha: false});
      if (!webKit.context) why = 'the browser refuses a 2D canvas';
    }
    if (why !== null) {
      var size = lengthBytesUTF8(why) + 1;
      var text = _malloc(size);
      stringToUTF8(why, text, size);
      return text;
    }
    webKit.context.imageSmoothingEnabled = false;
    webKit.fullScreenWanted = !!fullScreen;
    if (fullScreen) webKit.armFullScreen();
    document.addEventListener('fullscreenchange', webKit.fitCanvas);
    window.addEventListener('resize', webKit.fitCanvas);
    webKit.fitCanvas();
    webKit.watchRatio();
    // The page ends the program as a closed window would, even while it is held.
    Module['requestClose'] = function() {
      Module['closeRequested'] = true;
      if (webKit.wakeHold) webKit.wakeHold();
    };
    return 0;
  },

  web_kit_close__deps: ['$webKit'],
  web_kit_close: function() {
    webKit.fullScreenWanted = false;
    webKit.unwatchRatio();
    webKit.image = null;
    if (document.fullscreenElement) document.exitFullscreen().catch(function() {});
    if (navigator.keyboard && navigator.keyboard.unlock) navigator.keyboard.unlock();
    Module['page'].notice('');
  },

  // Device pixels per CSS pixel, as the page is shown now.
  web_kit_pixel_ratio: function() {
    return window.devicePixelRatio || 1;
  },

  web_kit_active__deps: ['$webKit'],
  web_kit_active: function() {
    return webKit.active() ? 1 : 0;
  },

  web_kit_close_requested: function() {
    return Module['closeRequested'] ? 1 : 0;
  },

  // Waits, without using the processor, until the page is visible and focused
  // (1) or the page asks the program to close (0).
  web_kit_wait_active__deps: ['$webKit'],
  web_kit_wait_active: function() {
    return webKit.sleepOn(async function() {
      while (!Module['closeRequested'] && !webKit.active()) await webKit.nextFocusChange();
      return Module['closeRequested'] ? 0 : 1;
    });
  },

  // Waits for the next animation frame and puts the rectangle [x0, x1) x [y0, y1)
  // of the RGBA frame at `pixels` on the canvas. A page that goes out of sight
  // gets no more frames: then it returns at once, so the loop can hold.
  web_kit_present__deps: ['$webKit'],
  web_kit_present: function(pixels, x0, y0, x1, y1) {
    if (!webKit.presentListening) {
      // Listened to once for good, rather than added and removed every frame.
      var onHidden = function() {
        if (webKit.presentWake && !webKit.active()) webKit.presentWake();
      };
      document.addEventListener('visibilitychange', onHidden);
      window.addEventListener('blur', onHidden);
      webKit.presentListening = true;
    }
    return Asyncify.handleSleep(function(wakeUp) {
      var wake = function() {
        if (webKit.presentWake !== wake) return;
        webKit.presentWake = null;
        if (webKit.image === null || webKit.image.data.buffer !== HEAPU8.buffer ||
            webKit.imagePointer !== pixels) {
          webKit.image = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, pixels, 640 * 480 * 4),
                                       640, 480);
          webKit.imagePointer = pixels;
        }
        if (x1 > x0 && y1 > y0)
          webKit.context.putImageData(webKit.image, 0, 0, x0, y0, x1 - x0, y1 - y0);
        Module['presented'] = (Module['presented'] || 0) + 1;  // for the page and benchmarks
        webKit.resume(wakeUp, 0);
      };
      webKit.presentWake = wake;
      requestAnimationFrame(wake);
    });
  },

  web_kit_now_ms: function() {
    return performance.now();
  },

  // One copy per browser: a Web Lock of the kit's name, held until released or
  // until the page goes away. 1: taken; 0: another page holds it; -1: the
  // browser has no Web Locks (an insecure origin), so nothing can be told.
  web_kit_claim__deps: ['$webKit'],
  web_kit_claim: function(name) {
    var lockName = UTF8ToString(name);
    return webKit.sleepOn(async function() {
      if (!navigator.locks) return -1;
      return await new Promise(function(resolve) {
        navigator.locks.request(lockName, {ifAvailable: true}, function(lock) {
          if (!lock) {
            resolve(0);
            return undefined;
          }
          resolve(1);
          return new Promise(function(release) { webKit.releaseLock = release; });
        }).catch(function() { resolve(-1); });
      });
    });
  },

  web_kit_release_claim__deps: ['$webKit'],
  web_kit_release_claim: function() {
    if (webKit.releaseLock) webKit.releaseLock();
    webKit.releaseLock = null;
  },

  // PNG or JPEG bytes through the browser's own decoder, without colour
  // management, into malloc'd RGBA; 0 on success, or the reason, malloc'd.
  web_kit_decode__deps: ['$webKit', 'malloc'],
  web_kit_decode: function(data, size, widthOut, heightOut, pixelsOut) {
    return webKit.sleepOn(async function() {
      var fail = function(why) {
        var length = lengthBytesUTF8(why) + 1;
        var text = _malloc(length);
        stringToUTF8(why, text, length);
        return text;
      };
      var bitmap;
      try {
        var blob = new Blob([HEAPU8.slice(data, data + size)]);
        bitmap = await createImageBitmap(blob, {premultiplyAlpha: 'none',
                                                colorSpaceConversion: 'none'});
      } catch (error) {
        return fail('the browser cannot decode it: ' + (error.message || error));
      }
      var width = bitmap.width, height = bitmap.height;
      var canvas = typeof OffscreenCanvas === 'function' ? new OffscreenCanvas(width, height)
                                                         : document.createElement('canvas');
      canvas.width = width;
      canvas.height = height;
      var context = canvas.getContext('2d', {willReadFrequently: true});
      if (!context) return fail('the browser gives no canvas to read the decoded picture from');
      context.drawImage(bitmap, 0, 0);
      bitmap.close();
      var rgba = context.getImageData(0, 0, width, height).data;
      var pixels = _malloc(rgba.length);
      if (!pixels) return fail('no memory for ' + width + ' x ' + height + ' pixels');
      HEAPU8.set(rgba, pixels);
      HEAP32[widthOut >> 2] = width;
      HEAP32[heightOut >> 2] = height;
      HEAP32[pixelsOut >> 2] = pixels;
      return 0;
    });
  },
});
