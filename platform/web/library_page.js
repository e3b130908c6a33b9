// The page's side of the web layer: what the program's calls need from the
// browser (the canvas and its WebGL context, the page's events, full screen,
// message boxes as dialogs in the page, animation frames, Web Audio), linked
// into the program as an Emscripten JavaScript library. The C++ side pulls
// from here; nothing here calls into the program, so no browser event ever
// runs program code while the program waits in the middle of a call.
mergeInto(LibraryManager.library, {
  $TelvoPage: {
    // Page events, taken by the message queue in order: [kind, a, b].
    events: [],
    fullscreenOurs: false,   // the show holds full screen
    hiddenInFullscreen: false, // the page was hidden while it held it
    leavingOnPurpose: false, // the show itself gives full screen back
    box: null,               // the open message box: {answer, escape}
    lastBox: null,           // the last box opened: {text, swaps}, swaps then
    boxEscapedAt: -1e9,      // when Esc last answered a box (ms)
    stopAsked: false,        // the user asked the show to stop: Esc, a close
    noWebGL: false,          // the browser gave no WebGL context
    hidden: false,
    started: false,
    // What a test may read: the swaps, each [ms since the first, drawn],
    // and when the first came (ms since the page was opened).
    frames: [],
    drawnFrames: 0,
    firstSwapMs: -1,
    // The screen kept on while the program holds off the screen saver: the
    // wake lock's sentinel while it is granted.
    screenHeld: false,
    wakeLock: null,

    post: function(kind, a, b) { TelvoPage.events.push([kind, a | 0, b | 0]); },

    // The page's test seam: window.telvo.hooks, set by a test before the
    // page loads, and read here only. The page ships with none set.
    //   holdAt: N        the swap that follows drawn frame N waits, keeping
    //                    that frame on the screen, until holdAt is cleared
    //   captureSound     what the sound worklet plays is kept in
    //                    telvo.audio.captured (library_web_audio.js)
    //   webgl: 1         WebGL 1 where the browser has 2 (gl/library_gl.js)
    hook: function(name) {
      var t = window['telvo'];
      return t && t['hooks'] ? t['hooks'][name] : undefined;
    },

    // Asks for the screen wake lock while the screen is held and the page
    // is visible (the browser drops the lock when the page is hidden).
    takeWakeLock: function() {
      if (!TelvoPage.screenHeld || TelvoPage.wakeLock || document.hidden) return;
      if (!navigator.wakeLock || !navigator.wakeLock.request) return;
      TelvoPage.wakeLock = 'asking';
      navigator.wakeLock.request('screen').then(function(sentinel) {
        if (!TelvoPage.screenHeld) { sentinel.release().catch(function() {}); TelvoPage.wakeLock = null; return; }
        TelvoPage.wakeLock = sentinel;
        sentinel.addEventListener('release', function() {
          if (TelvoPage.wakeLock === sentinel) TelvoPage.wakeLock = null;
        });
      }, function() { TelvoPage.wakeLock = null; });
    },

    // Keys the program sees: the Windows virtual-key code, which the
    // browser's legacy keyCode carries for the keys a Windows keyboard has.
    onKey: function(e, down) {
      if (TelvoPage.box) return;  // a box has the keyboard while it is open
      var vk = e.keyCode & 0xff;
      if (!vk) return;
      // Esc and Alt+F4 are the user's stop.
      if (down && (vk === 27 || (vk === 115 && e.altKey))) TelvoPage.stopAsked = true;
      TelvoPage.post(down ? 1 : 2, vk, e.altKey ? 1 : 0);
      // Keys are the show's while it runs: no scrolling, no browser menu on
      // Alt or F10. Reload and the browser's own full-screen key stay.
      if (vk !== 116 && vk !== 122) e.preventDefault();
    },

    install: function() {
      if (TelvoPage.installed) return;
      TelvoPage.installed = true;
      window.addEventListener('keydown', function(e) { TelvoPage.onKey(e, true); }, true);
      window.addEventListener('keyup', function(e) { TelvoPage.onKey(e, false); }, true);
      document.addEventListener('fullscreenchange', function() {
        if (document.fullscreenElement) return;
        var wasOurs = TelvoPage.fullscreenOurs;
        TelvoPage.fullscreenOurs = false;
        var purpose = TelvoPage.leavingOnPurpose;
        TelvoPage.leavingOnPurpose = false;
        var hiddenMeanwhile = TelvoPage.hiddenInFullscreen;
        TelvoPage.hiddenInFullscreen = false;
        if (!wasOurs || purpose) return;
        // A tab put in the background loses full screen as well: that is
        // no Esc, the show goes on as a minimised window. The browser may
        // tell it only when the tab is in front again, or before it says
        // the page is hidden: so a loss while hidden, or after the page was
        // hidden in full screen, or just before it is hidden, is that.
        if (hiddenMeanwhile || document.hidden) return;
        setTimeout(function() {
          if (document.hidden) return;
          // The browser takes full screen away on Esc, and some (Firefox)
          // keep the key from the page: that is the user's Esc, which goes
          // to the box when one is open, as the key itself would. Where the
          // key has reached the box as well (Chromium), it was that Esc.
          if (TelvoPage.box && TelvoPage.box.escape) {
            TelvoPage.box.escape();
            return;
          }
          if (performance.now() - TelvoPage.boxEscapedAt < 1000) return;
          TelvoPage.stopAsked = true;
          TelvoPage.post(4, 0, 0);
        }, 100);
      });
      document.addEventListener('visibilitychange', function() {
        TelvoPage.hidden = document.hidden;
        if (document.hidden && TelvoPage.fullscreenOurs) TelvoPage.hiddenInFullscreen = true;
        TelvoPage.post(5, document.hidden ? 1 : 0, 0);
        if (TelvoPage.frameWaiter && document.hidden) TelvoPage.frameWaiter();
        TelvoPage.takeWakeLock();
      });
      // Closing the tab or leaving the page: the close request.
      window.addEventListener('pagehide', function() {
        TelvoPage.stopAsked = true;
        TelvoPage.post(3, 0, 0);
      });
    },

    // How the show ended, for the end screen: after a box with no frame
    // shown since, that box ended it ('box', with its text); else the
    // user's stop ('stopped') or the show's own end ('ended').
    endReason: function() {
      var box = TelvoPage.lastBox;
      if (box && box.swaps === TelvoPage.frames.length) return {reason: 'box', text: box.text, caption: box.caption};
      return {reason: TelvoPage.stopAsked ? 'stopped' : 'ended'};
    },

    stage: function() { return document.getElementById('stage') || Module['canvas'].parentNode; },

    // The canvas has one context for its life: made once, here, and handed
    // out again. The page makes it while it waits for the user's click, as
    // making it costs a fair part of the start under a software renderer;
    // where that fails, the program's own call tries again and reports the
    // failure.
    createGL: function(depth) { return TelvoGL.create(Module['canvas'], depth); },
  },
  $TelvoPage__deps: ['$TelvoGL'],
  $TelvoPage__postset: "Module['telvoWarmUp'] = function() { TelvoPage.createGL(true); };",

  telvo_page_install__deps: ['$TelvoPage', '$TelvoAudio'],
  telvo_page_install: function() {
    TelvoPage.install();
    var t = window['telvo'] = window['telvo'] || {};
    t['page'] = TelvoPage;
    t['audio'] = TelvoAudio;
  },

  // Fills out[0..2] with the next page event; 0 when there is none.
  telvo_page_next_event__deps: ['$TelvoPage'],
  telvo_page_next_event: function(out) {
    var e = TelvoPage.events.shift();
    if (!e) return 0;
    HEAP32[out >> 2] = e[0];
    HEAP32[(out >> 2) + 1] = e[1];
    HEAP32[(out >> 2) + 2] = e[2];
    return 1;
  },

  telvo_page_now__deps: ['$TelvoPage'],
  telvo_page_now: function() { return performance.now(); },

  // The window's caption is the document's title, unless the show has a
  // title of its own (show.json, read by the page).
  telvo_page_set_title: function(title) {
    var own = window['telvo'] && window['telvo']['title'];
    document.title = own || UTF8ToString(title);
  },

  telvo_page_show_canvas__deps: ['$TelvoPage'],
  telvo_page_show_canvas: function(shown) {
    Module['canvas'].style.visibility = shown ? 'visible' : 'hidden';
    if (shown) Module['canvas'].focus();
  },

  telvo_page_set_canvas_size: function(width, height) {
    var canvas = Module['canvas'];
    canvas.width = width;
    canvas.height = height;
    canvas.style.setProperty('--aspect', String(width / height));
  },

  telvo_page_show_cursor: function(shown) {
    Module['canvas'].style.cursor = shown ? 'default' : 'none';
  },

  // The screen kept on (the screen saver held off) or let go. Where the
  // browser has no wake lock, or refuses it, the screen is as it would be.
  telvo_page_hold_screen__deps: ['$TelvoPage'],
  telvo_page_hold_screen: function(hold) {
    TelvoPage.screenHeld = !!hold;
    if (hold) {
      TelvoPage.takeWakeLock();
    } else if (TelvoPage.wakeLock && TelvoPage.wakeLock !== 'asking') {
      var sentinel = TelvoPage.wakeLock;
      TelvoPage.wakeLock = null;
      sentinel.release().catch(function() {});
    }
  },

  // Full screen of the page's stage: 1 once the browser has granted it, 0
  // when it refuses (no user gesture, a frame or a policy that does not
  // allow it) or does not answer within ten seconds. Browsers answer, but
  // not always quickly: Firefox on a busy machine has taken more than two
  // seconds to grant it.
  // (This and the other functions that wait are Asyncify imports: see
  // CMakeLists.txt.)
  telvo_page_enter_fullscreen__deps: ['$TelvoPage', '$Asyncify'],
  telvo_page_enter_fullscreen: function() {
    return Asyncify.handleAsync(async function() {
    var stage = TelvoPage.stage();
    if (!stage.requestFullscreen || !document.fullscreenEnabled) return 0;
    var granted = await Promise.race([
      stage.requestFullscreen({navigationUI: 'hide'}).then(function() { return 1; }, function() { return 0; }),
      new Promise(function(resolve) { setTimeout(function() { resolve(0); }, 10000); }),
    ]);
    if (granted && document.fullscreenElement === stage) {
      TelvoPage.fullscreenOurs = true;
      return 1;
    }
    return 0;
    });
  },

  // Gives full screen back and returns once the browser has left it (or
  // has not within ten seconds), so that what follows, a box among them,
  // comes on the page as it is without full screen.
  telvo_page_leave_fullscreen__deps: ['$TelvoPage', '$Asyncify'],
  telvo_page_leave_fullscreen: function() {
    return Asyncify.handleAsync(async function() {
    if (!TelvoPage.fullscreenOurs) return;
    TelvoPage.fullscreenOurs = false;
    if (!document.fullscreenElement) return;
    TelvoPage.leavingOnPurpose = true;
    await Promise.race([
      document.exitFullscreen().catch(function() { TelvoPage.leavingOnPurpose = false; }),
      new Promise(function(resolve) { setTimeout(resolve, 10000); }),
    ]);
    });
  },

  // The WebGL context of the canvas: WebGL 2 where the browser has it, else
  // WebGL 1. Gives the version made, 0 when the browser gives none.
  telvo_page_create_gl__deps: ['$TelvoPage'],
  telvo_page_create_gl: function(depthBits) {
    var version = TelvoPage.createGL(depthBits > 0);
    TelvoPage.webglVersion = version;
    TelvoPage.noWebGL = !version;
    return version;
  },

  // Waits for the display's next animation frame (the browser shows what was
  // drawn before it) and gives its time. A hidden page gets none, so there
  // it waits a 60th of a second instead: the sound is still fed.
  telvo_page_wait_frame__deps: ['$TelvoPage', '$Asyncify'],
  telvo_page_wait_frame: function() {
    return Asyncify.handleAsync(function() { return new Promise(function(resolve) {
      var done = false;
      function finish(t) {
        if (done) return;
        done = true;
        TelvoPage.frameWaiter = null;
        resolve(typeof t === 'number' ? t : performance.now());
      }
      TelvoPage.frameWaiter = finish;
      if (document.hidden) setTimeout(finish, 1000 / 60);
      else requestAnimationFrame(finish);
    }); });
  },

  // After every swap: one line of the frame log. Under the test hook
  // holdAt the swap returns only once the hook lets the frame go.
  telvo_page_swapped__deps: ['$TelvoPage', '$Asyncify'],
  telvo_page_swapped: function(drawn) {
    var held = function() {
      var at = TelvoPage.hook('holdAt');
      return typeof at === 'number' && TelvoPage.drawnFrames >= at;
    };
    // A held swap is called once more when the program resumes after it:
    // that call only hands the resumption on.
    if (Asyncify.state !== Asyncify.State.Rewinding) {
      var now = performance.now();
      if (TelvoPage.firstSwapMs < 0) TelvoPage.firstSwapMs = now;
      TelvoPage.frames.push([now - TelvoPage.firstSwapMs, drawn]);
      if (drawn) TelvoPage.drawnFrames++;
      if (!held()) return;
    }
    return Asyncify.handleAsync(function() { return new Promise(function(resolve) {
      (function wait() {
        if (!held()) resolve();
        else if (document.hidden) setTimeout(wait, 1000 / 60);
        else requestAnimationFrame(wait);
      })();
    }); });
  },

  // Message boxes: a modal dialog in the page's stage (so that it shows in
  // full screen too). Opening returns at once; the answer is asked for.
  telvo_page_open_box__deps: ['$TelvoPage'],
  telvo_page_open_box: function(text, caption, yesNo, icon) {
    var box = {answer: 0, escape: null};
    TelvoPage.box = box;
    TelvoPage.lastBox = {text: UTF8ToString(text), caption: UTF8ToString(caption), swaps: TelvoPage.frames.length};
    var shown = window['telvoShowBox'](TelvoPage.lastBox.caption, TelvoPage.lastBox.text, yesNo, icon,
      function(answer, escaped) {
        box.answer = answer;
        if (escaped) TelvoPage.boxEscapedAt = performance.now();
      });
    box.escape = shown && shown['escape'];
  },

  telvo_page_box_answer__deps: ['$TelvoPage'],
  telvo_page_box_answer: function() {
    var box = TelvoPage.box;
    if (!box || !box.answer) return 0;
    TelvoPage.box = null;
    return box.answer;
  },
});
