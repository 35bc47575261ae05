/*
 * Declares the flat C boundary between the web backends and the browser: canvas elements, the
 * screen canvas, text fields, storage, sound, fetch and page state. Numbers and raw pointers cross
 * it; canvas elements are named by the int that web_image_create returns, and results with several
 * parts come back through out arrays. Text to draw or measure goes with a byte length, because its
 * callers hold string views, which need not end in a zero.
 */
#pragma once
// The functions of the page's script (snakes_web.js) as C++ sees them, and
// the ones the script calls back. Only the web backends include this.

extern "C" {
// images and vector drawing
int web_image_create(int width, int height);
void web_image_destroy(int id);
void web_image_tint(int id, float r, float g, float b, float a);
// Nonzero means opaque; WebCompositor asks once per large image, at creation, and keeps the
// answer.
int web_image_opaque(int id);
void web_c_save(int id);
void web_c_restore(int id);
void web_c_transform(int id, float a, float b, float c, float d, float e, float f);
void web_c_begin(int id);
void web_c_move(int id, float x, float y);
void web_c_line(int id, float x, float y);
void web_c_curve(int id, float a, float b, float c, float d, float x, float y);
void web_c_quad(int id, float cx, float cy, float x, float y);
void web_c_arc(int id, float cx, float cy, float r, float a0, float a1);
void web_c_close(int id);
void web_c_clip(int id);
// stops holds count groups of five floats (offset, r, g, b, a), so a count of 2 means ten floats
// behind the pointer.
void web_c_fill(int id, int kind, float r, float g, float b, float a, float x0, float y0, float r0, float x1, float y1,
                float r1, const float* stops, int count);
void web_c_stroke(int id, float width, int cap, int join, int kind, float r, float g, float b, float a, float x0,
                  float y0, float r0, float x1, float y1, float r1, const float* stops, int count);
// out must have room for three floats: width, ascent and descent.
void web_c_measure(int id, const char* text, int length, float size, int bold, float* out);
// An outline of 0 fills the glyphs; a positive one strokes them at that width.
void web_c_text(int id, const char* text, int length, float x, float y, float size, int bold, float outline, int kind,
                float r, float g, float b, float a, float x0, float y0, float r0, float x1, float y1, float r1,
                const float* stops, int count);

// the screen
void web_screen_sync(float maxRatio, float* out);
void web_screen_clip(int x, int y, int w, int h);
void web_screen_clear(float r, float g, float b, float a);
void web_screen_draw(int id, float a, float b, float c, float d, float e, float f, float u0, float v0, float u1,
                     float v1, float r, float g, float bl, float alpha, float fill);
void web_screen_done();

// text fields, the back button
void web_field_place(int index, float x, float y, float w, float h, float fontPx, const char* text, int length,
                     int limit, int focused);
void web_back_install();

// localStorage
int web_storage_get(const char* key, char** out);
int web_storage_set(const char* key, const char* value);
void web_storage_remove(const char* key);

// sound
int web_audio_init();
void web_audio_buffer(int id, const short* samples, int count, int rate);
void web_audio_forget(int id);
void web_audio_play(int voice, int id, float volume, int loop);
void web_audio_stop(int voice);
void web_audio_volume(int voice, float volume);

// fetch
void web_fetch_get(int token, const char* url);

// the page
void web_log(int level, const char* text);
int web_page_hidden();
int web_online();
double web_now();
void web_report(double firstFrameMs, double frameMs);
void web_room_url(char* out, int size);
}
