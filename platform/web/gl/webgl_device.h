// What the GL asks of the browser's WebGL context (library_gl.js): one
// shader pair, one vertex buffer, the textures, the clear, the viewport and
// the depth test. The GL keeps the fixed-function state itself and tells
// the device only what a draw needs. A texture is the device's own number,
// 0 meaning white (no texture, or one that cannot be sampled).
//
// The vertices of a draw are quads, four vertices each, each vertex six
// floats: the clip coordinates x, y, z, w, then s, t.
#ifndef TELVO_WEB_GL_WEBGL_DEVICE_H
#define TELVO_WEB_GL_WEBGL_DEVICE_H

extern "C" {
int telvo_gl_max_texture_size(void);
void telvo_gl_clear(int color, int depth, float red, float green, float blue, float alpha, float depthValue);
void telvo_gl_viewport(int x, int y, int width, int height);
void telvo_gl_depth_test(int enabled, int func);
int telvo_gl_new_texture(void);
void telvo_gl_tex_image(int texture, int level, int format, int width, int height, const void* pixels, int bytes,
                        int alignment);
void telvo_gl_tex_parameter(int texture, int name, int value);
// Under WebGL 1: the texture's image is width x height with a border of one
// texel all round that holds the opposite edge (0 x 0: no border); it is
// drawn through the border as OpenGL repeats or clamps a texture.
void telvo_gl_tex_framed(int texture, int width, int height);
void telvo_gl_draw(int texture, const float* vertices, int quads);
void telvo_gl_report(const char* text);
}

#endif
