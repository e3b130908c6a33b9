// The WebGL side of the page's OpenGL 1.1 (webgl_device.h): the canvas's
// context, one shader pair that draws textured triangles whose clip
// coordinates the C++ side has computed (and under WebGL 1 a second
// fragment shader for textures with a border, below), one vertex buffer,
// and one index buffer that cuts every quad into two triangles.
mergeInto(LibraryManager.library, {
  $TelvoGL: {
    gl: null,
    version: 0,
    textures: [null],  // the device's numbers: index 0 is the white texture
    framed: {},        // texture -> {map, range, repeat}: drawn through its border
    maxQuads: 16384,

    // The canvas's WebGL context: 2 where the browser has it, else 1; 0
    // when it gives none (WebGL turned off, blocked, or no GPU it allows).
    // The test hook webgl: 1 (window.telvo.hooks, see library_page.js) takes
    // WebGL 1 where 2 is there.
    create: function(canvas, depth) {
      if (TelvoGL.gl) return TelvoGL.version;
      var hooks = window['telvo'] && window['telvo']['hooks'];
      var highest = (hooks && hooks['webgl']) || 2;
      var attributes = {
        alpha: false, depth: depth, stencil: false, antialias: false,
        premultipliedAlpha: false, preserveDrawingBuffer: false,
      };
      var kinds = [['webgl2', 2], ['webgl', 1]];
      for (var i = 0; i < kinds.length; i++) {
        if (kinds[i][1] > highest) continue;
        var gl = null;
        try {
          gl = canvas.getContext(kinds[i][0], attributes);
        } catch (e) {
        }
        if (gl && TelvoGL.setUp(gl, kinds[i][1])) return TelvoGL.version;
      }
      return 0;
    },

    setUp: function(gl, version) {
      function shader(type, source) {
        var s = gl.createShader(type);
        gl.shaderSource(s, source);
        gl.compileShader(s);
        return s;
      }
      var vertex = shader(gl.VERTEX_SHADER,
        'attribute vec4 clip; attribute vec2 st; varying vec2 v_st;' +
        'void main() { v_st = st; gl_Position = clip; }');
      var precision = '#ifdef GL_FRAGMENT_PRECISION_HIGH\nprecision highp float;\n#else\nprecision mediump float;\n#endif\n';
      function program(fragment) {
        var p = gl.createProgram();
        gl.attachShader(p, vertex);
        gl.attachShader(p, shader(gl.FRAGMENT_SHADER, precision + fragment));
        gl.bindAttribLocation(p, 0, 'clip');
        gl.bindAttribLocation(p, 1, 'st');
        gl.linkProgram(p);
        if (!gl.getProgramParameter(p, gl.LINK_STATUS)) return null;
        gl.useProgram(p);
        gl.uniform1i(gl.getUniformLocation(p, 'picture'), 0);
        return p;
      }
      // A texture with a border (WebGL 1, sides not powers of two): the
      // coordinate repeated (fract) on the axes that repeat, taken into the
      // image inside the border, and clamped on the axes that clamp.
      var framed = program('uniform sampler2D picture; uniform vec4 map, range; uniform vec2 repeat;' +
        'varying vec2 v_st;' +
        'void main() { vec2 st = mix(v_st, fract(v_st), repeat);' +
        ' gl_FragColor = texture2D(picture, clamp(st * map.xy + map.zw, range.xy, range.zw)); }');
      var plain = program('uniform sampler2D picture; varying vec2 v_st;' +
        'void main() { gl_FragColor = texture2D(picture, v_st); }');
      if (!plain || !framed) return false;
      TelvoGL.programs = {plain: plain, framed: framed, current: plain,
        map: gl.getUniformLocation(framed, 'map'), range: gl.getUniformLocation(framed, 'range'),
        repeat: gl.getUniformLocation(framed, 'repeat')};

      var indices = new Uint16Array(TelvoGL.maxQuads * 6);
      for (var q = 0, v = 0; q < TelvoGL.maxQuads; q++, v += 4)
        indices.set([v, v + 1, v + 2, v, v + 2, v + 3], q * 6);
      gl.bindBuffer(gl.ELEMENT_ARRAY_BUFFER, gl.createBuffer());
      gl.bufferData(gl.ELEMENT_ARRAY_BUFFER, indices, gl.STATIC_DRAW);
      gl.bindBuffer(gl.ARRAY_BUFFER, gl.createBuffer());
      gl.enableVertexAttribArray(0);
      gl.enableVertexAttribArray(1);
      gl.vertexAttribPointer(0, 4, gl.FLOAT, false, 24, 0);
      gl.vertexAttribPointer(1, 2, gl.FLOAT, false, 24, 16);

      // White: what a quad without a texture to sample is drawn with.
      var white = gl.createTexture();
      gl.bindTexture(gl.TEXTURE_2D, white);
      gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, 1, 1, 0, gl.RGBA, gl.UNSIGNED_BYTE, new Uint8Array([255, 255, 255, 255]));
      gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.NEAREST);
      gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.NEAREST);
      TelvoGL.textures = [white];
      TelvoGL.bound = 0;
      TelvoGL.gl = gl;
      TelvoGL.version = version;
      return true;
    },

    // The shader's uniforms for a texture of width x height inside a border
    // of one texel: s and t into the image, and where an axis clamps, held
    // half a texel inside the image's edge, as OpenGL clamps.
    frame: function(framed) {
      var w = framed.width + 2, h = framed.height + 2;
      framed.map = [framed.width / w, framed.height / h, 1 / w, 1 / h];
      framed.range = [framed.wrap[0] ? -1 : 1.5 / w, framed.wrap[1] ? -1 : 1.5 / h,
                      framed.wrap[0] ? 2 : (w - 1.5) / w, framed.wrap[1] ? 2 : (h - 1.5) / h];
      framed.repeat = [framed.wrap[0] ? 1 : 0, framed.wrap[1] ? 1 : 0];
    },

    bind: function(texture) {
      if (TelvoGL.bound === texture) return;
      TelvoGL.gl.bindTexture(TelvoGL.gl.TEXTURE_2D, TelvoGL.textures[texture]);
      TelvoGL.bound = texture;
    },
  },

  telvo_gl_max_texture_size__deps: ['$TelvoGL'],
  telvo_gl_max_texture_size: function() {
    return TelvoGL.gl.getParameter(TelvoGL.gl.MAX_TEXTURE_SIZE);
  },

  telvo_gl_clear__deps: ['$TelvoGL'],
  telvo_gl_clear: function(color, depth, red, green, blue, alpha, depthValue) {
    var gl = TelvoGL.gl;
    gl.clearColor(red, green, blue, alpha);
    gl.clearDepth(depthValue);
    gl.clear((color ? gl.COLOR_BUFFER_BIT : 0) | (depth ? gl.DEPTH_BUFFER_BIT : 0));
  },

  telvo_gl_viewport__deps: ['$TelvoGL'],
  telvo_gl_viewport: function(x, y, width, height) { TelvoGL.gl.viewport(x, y, width, height); },

  // The func is OpenGL's, which WebGL shares.
  telvo_gl_depth_test__deps: ['$TelvoGL'],
  telvo_gl_depth_test: function(enabled, func) {
    var gl = TelvoGL.gl;
    if (enabled) gl.enable(gl.DEPTH_TEST);
    else gl.disable(gl.DEPTH_TEST);
    gl.depthFunc(func);
  },

  telvo_gl_new_texture__deps: ['$TelvoGL'],
  telvo_gl_new_texture: function() {
    TelvoGL.textures.push(TelvoGL.gl.createTexture());
    return TelvoGL.textures.length - 1;
  },

  telvo_gl_tex_image__deps: ['$TelvoGL'],
  telvo_gl_tex_image: function(texture, level, format, width, height, pixels, bytes, alignment) {
    var gl = TelvoGL.gl;
    TelvoGL.bind(texture);
    gl.pixelStorei(gl.UNPACK_ALIGNMENT, alignment);
    gl.texImage2D(gl.TEXTURE_2D, level, format, width, height, 0, format, gl.UNSIGNED_BYTE,
      pixels ? HEAPU8.subarray(pixels, pixels + bytes) : null);
  },

  // The name and value are OpenGL's, which WebGL shares. A texture with a
  // border stays clamped to its edge: its wrap is the shader's.
  telvo_gl_tex_parameter__deps: ['$TelvoGL'],
  telvo_gl_tex_parameter: function(texture, name, value) {
    var gl = TelvoGL.gl, framed = TelvoGL.framed[texture];
    if (framed && (name === gl.TEXTURE_WRAP_S || name === gl.TEXTURE_WRAP_T)) {
      framed.wrap[name === gl.TEXTURE_WRAP_S ? 0 : 1] = value === gl.REPEAT;
      TelvoGL.frame(framed);
      return;
    }
    TelvoGL.bind(texture);
    gl.texParameteri(gl.TEXTURE_2D, name, value);
  },

  telvo_gl_tex_framed__deps: ['$TelvoGL'],
  telvo_gl_tex_framed: function(texture, width, height) {
    var gl = TelvoGL.gl, old = TelvoGL.framed[texture];
    if (!width || !height) {
      delete TelvoGL.framed[texture];
      return;
    }
    var framed = {width: width, height: height, wrap: old ? old.wrap : [true, true]};
    TelvoGL.frame(framed);
    TelvoGL.framed[texture] = framed;
    TelvoGL.bind(texture);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE);
  },

  telvo_gl_draw__deps: ['$TelvoGL'],
  telvo_gl_draw: function(texture, vertices, quads) {
    var gl = TelvoGL.gl, programs = TelvoGL.programs, framed = TelvoGL.framed[texture];
    TelvoGL.bind(texture);
    var program = framed ? programs.framed : programs.plain;
    if (programs.current !== program) gl.useProgram(programs.current = program);
    if (framed) {
      gl.uniform4fv(programs.map, framed.map);
      gl.uniform4fv(programs.range, framed.range);
      gl.uniform2fv(programs.repeat, framed.repeat);
    }
    gl.bufferData(gl.ARRAY_BUFFER, HEAPF32.subarray(vertices >> 2, (vertices >> 2) + quads * 24), gl.STREAM_DRAW);
    gl.drawElements(gl.TRIANGLES, quads * 6, gl.UNSIGNED_SHORT, 0);
  },

  telvo_gl_report: function(text) { console.error('telvo: ' + UTF8ToString(text)); },
});
