// Web Audio for the sound kit's output (web_audio_output.cpp): one
// AudioContext at the stream's own rate, and an AudioWorklet that plays the
// buffers written to it in order and reports each once it has played.
mergeInto(LibraryManager.library, {
  $TelvoAudio: {
    outputs: {},
    nextId: 1,
    // The context the capability query made, at the rate most soundtracks
    // have: kept for the stream when its rate is that, as making a context
    // takes a good tenth of a second.
    probe: null,
    probeRate: 44100,
    // Under the test hook captureSound (library_page.js), set before the
    // device opens, what the worklet plays is kept here, 16-bit as written,
    // from its first sample on.
    captured: [],

    // How far behind what the worklet renders the device plays: the
    // context's latencies. Gecko works out outputLatency by asking the
    // audio server while it holds the graph's lock, and the server's own
    // callback into the graph can be waiting for that lock at the time:
    // both wait for good, the tab with them (seen with PulseAudio on a busy
    // machine, about one start in three). There the device's share is an
    // allowance instead, above the 35 ms Firefox reports on a PulseAudio
    // server and the few tens of ms of a desktop's sound card: a buffer
    // reported a little late costs nothing, one reported early would have
    // its end cut off when the device closes.
    geckoOutputAllowance: 0.15,
    latency: function(ctx) {
      var output = typeof window !== 'undefined' && 'mozInnerScreenX' in window ?
        TelvoAudio.geckoOutputAllowance : (ctx.outputLatency || 0);
      return (ctx.baseLatency || 0) + output;
    },

    contextClass: function() {
      return typeof AudioContext !== 'undefined' ? AudioContext :
             (typeof webkitAudioContext !== 'undefined' ? webkitAudioContext : null);
    },

    // The worklet's processor, run in the audio rendering thread's scope.
    processor: function() {
      class TelvoOutput extends AudioWorkletProcessor {
        constructor(options) {
          super();
          var o = options.processorOptions;
          this.channels = o.channels;
          this.held = o.heldFrames;
          this.capture = o.capture;
          this.queue = [];
          this.sent = [];
          this.rendered = 0;
          this.capturing = false;
          this.port.onmessage = (e) => {
            var m = e.data;
            if (m.samples) this.queue.push({samples: new Int16Array(m.samples), slot: m.slot, pos: 0});
            if (typeof m.held === 'number') this.held = m.held;
          };
        }
        process(inputs, outputs) {
          var out = outputs[0], n = out[0].length, ch = this.channels, f = 0;
          if (this.capture && !this.capturing && this.queue.length) this.capturing = true;
          var cap = this.capturing ? new Int16Array(n * ch) : null;
          while (f < n && this.queue.length) {
            var b = this.queue[0], s = b.samples;
            for (; f < n && b.pos < s.length; f++, b.pos += ch) {
              for (var c = 0; c < ch; c++) {
                var v = s[b.pos + c];
                out[c][f] = v / 32768;
                if (cap) cap[f * ch + c] = v;
              }
            }
            if (b.pos >= s.length) {
              this.sent.push({slot: b.slot, end: this.rendered + f});
              this.queue.shift();
            }
          }
          this.rendered += n;
          // What the worklet has rendered still has the way to the device
          // ahead of it: a buffer counts as played once that much more has
          // been rendered behind its end.
          while (this.sent.length && this.sent[0].end + this.held <= this.rendered)
            this.port.postMessage({done: this.sent.shift().slot});
          if (cap) this.port.postMessage({captured: cap.buffer}, [cap.buffer]);
          return true;
        }
      }
      registerProcessor('telvo-output', TelvoOutput);
    },
  },

  telvo_audio_available__deps: ['$TelvoAudio'],
  telvo_audio_available: function() {
    return TelvoAudio.contextClass() && typeof AudioWorkletNode !== 'undefined' ? 1 : 0;
  },

  // Whether an output device answers: a context can be made and has an
  // output with channels.
  telvo_audio_query__deps: ['$TelvoAudio'],
  telvo_audio_query: function() {
    var Context = TelvoAudio.contextClass();
    if (!Context) return 0;
    try {
      var probe = TelvoAudio.probe || new Context({sampleRate: TelvoAudio.probeRate, latencyHint: 'playback'});
      if (!probe.destination || probe.destination.maxChannelCount <= 0) {
        probe.close();
        TelvoAudio.probe = null;
        return 0;
      }
      TelvoAudio.probe = probe;
      return 1;
    } catch (e) {
      return 0;
    }
  },

  telvo_audio_stop__deps: ['$TelvoAudio'],
  telvo_audio_stop: function() {
    if (TelvoAudio.probe) TelvoAudio.probe.close().catch(function() {});
    TelvoAudio.probe = null;
  },

  // Opens a device at the stream's rate and channel count; its id, or 0
  // when the browser refuses.
  telvo_audio_open__deps: ['$TelvoAudio', '$TelvoPage', '$Asyncify'],
  telvo_audio_open: function(rate, channels) {
    return Asyncify.handleAsync(async function() {
    var Context = TelvoAudio.contextClass();
    if (!Context) return 0;
    var ctx = null;
    try {
      var probe = TelvoAudio.probe;
      TelvoAudio.probe = null;
      if (probe && probe.sampleRate === rate && probe.state !== 'closed') {
        ctx = probe;
      } else {
        if (probe) probe.close().catch(function() {});
        ctx = new Context({sampleRate: rate, latencyHint: 'playback'});
      }
      if (ctx.sampleRate !== rate) throw new Error('rate');
      var source = '(' + TelvoAudio.processor.toString() + ')()';
      var url = URL.createObjectURL(new Blob([source], {type: 'text/javascript'}));
      await ctx.audioWorklet.addModule(url);
      URL.revokeObjectURL(url);
      var latency = TelvoAudio.latency(ctx);
      var capture = !!TelvoPage.hook('captureSound');
      var node = new AudioWorkletNode(ctx, 'telvo-output', {
        numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [channels],
        processorOptions: {channels: channels, heldFrames: Math.ceil(latency * rate) + 128, capture: capture},
      });
      var id = TelvoAudio.nextId++;
      var output = {ctx: ctx, node: node, done: []};
      node.port.onmessage = function(e) {
        var m = e.data;
        if (typeof m.done === 'number') output.done.push(m.done);
        if (m.captured) TelvoAudio.captured.push(new Int16Array(m.captured));
      };
      node.connect(ctx.destination);
      // A context made after the user's click may still start suspended.
      if (ctx.state !== 'running') await Promise.race([ctx.resume(), new Promise(function(r) { setTimeout(r, 1000); })]);
      // The output latency is known only once the device runs.
      var now = TelvoAudio.latency(ctx);
      if (now > latency) node.port.postMessage({held: Math.ceil(now * rate) + 128});
      TelvoAudio.outputs[id] = output;
      return id;
    } catch (e) {
      if (ctx) ctx.close().catch(function() {});
      return 0;
    }
    });
  },

  telvo_audio_running__deps: ['$TelvoAudio'],
  telvo_audio_running: function(id) {
    var output = TelvoAudio.outputs[id];
    return output && output.ctx.state === 'running' ? 1 : 0;
  },

  // Hands the worklet a copy of the buffer's samples.
  telvo_audio_write__deps: ['$TelvoAudio'],
  telvo_audio_write: function(id, data, bytes, slot) {
    var output = TelvoAudio.outputs[id];
    if (!output) return;
    var samples = HEAP16.slice(data >> 1, (data >> 1) + (bytes >> 1));
    output.node.port.postMessage({samples: samples.buffer, slot: slot}, [samples.buffer]);
  },

  // The next buffer the worklet has reported played, -1 for none.
  telvo_audio_take_done__deps: ['$TelvoAudio'],
  telvo_audio_take_done: function(id) {
    var output = TelvoAudio.outputs[id];
    if (!output || !output.done.length) return -1;
    return output.done.shift();
  },

  telvo_audio_close__deps: ['$TelvoAudio'],
  telvo_audio_close: function(id) {
    var output = TelvoAudio.outputs[id];
    if (!output) return;
    delete TelvoAudio.outputs[id];
    output.node.port.onmessage = null;
    output.node.disconnect();
    output.ctx.close().catch(function() {});
  },
});
