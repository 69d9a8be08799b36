#!/usr/bin/python3
"""The web page's figures in headless Chromium: frames a second the page
delivers (putImageData calls counted over a few seconds, medians of rounds), unpaced,
and what putting one 601 x 400 frame on a canvas costs two ways, side by side
in one page: a 2D context's putImageData, as the page does, against a WebGL
texture upload and draw. The browser draws with its software renderer here
(SwiftShader), so the WebGL figure is a CPU's, not a graphics card's.

    bench/web_bench.py BUILD-WEB-FOLDER [rounds, default 5]
"""
import os
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tests', 'web'))
import page  # noqa: E402  (the tests' server and browser)

COUNT_FRAMES = """
if (!window.framesPut) {
    window.framesPut = 0;
    const put = CanvasRenderingContext2D.prototype.putImageData;
    CanvasRenderingContext2D.prototype.putImageData = function () { ++window.framesPut; return put.apply(this, arguments); };
}
return window.framesPut;
"""

# Each way puts the same frame n times, then waits for the last to land.
UPLOADS = """
const [n, done] = [arguments[0], arguments[arguments.length - 1]];
const w = 601, h = 400, rgba = new Uint8ClampedArray(w * h * 4);
for (let i = 0; i < rgba.length; ++i) rgba[i] = (i * 2654435761) >>> 24;
const results = {};

const flat = document.createElement('canvas');
flat.width = w; flat.height = h; document.body.append(flat);
const context = flat.getContext('2d', {alpha: false});
const image = new ImageData(rgba, w, h);
let start = performance.now();
for (let i = 0; i < n; ++i) context.putImageData(image, 0, 0);
context.getImageData(0, 0, 1, 1);
results.imagedata = (performance.now() - start) / n;

const deep = document.createElement('canvas');
deep.width = w; deep.height = h; document.body.append(deep);
const gl = deep.getContext('webgl', {alpha: false, antialias: false});
if (!gl) { results.webgl = null; done(results); return; }
const shader = (type, text) => { const s = gl.createShader(type); gl.shaderSource(s, text); gl.compileShader(s); return s; };
const program = gl.createProgram();
gl.attachShader(program, shader(gl.VERTEX_SHADER,
    'attribute vec2 p; varying vec2 t; void main() { t = vec2(p.x + 1.0, 1.0 - p.y) * 0.5; gl_Position = vec4(p, 0.0, 1.0); }'));
gl.attachShader(program, shader(gl.FRAGMENT_SHADER,
    'precision mediump float; uniform sampler2D s; varying vec2 t; void main() { gl_FragColor = texture2D(s, t); }'));
gl.linkProgram(program); gl.useProgram(program);
gl.bindBuffer(gl.ARRAY_BUFFER, gl.createBuffer());
gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-1, -1, 3, -1, -1, 3]), gl.STATIC_DRAW);
gl.enableVertexAttribArray(0); gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);
gl.bindTexture(gl.TEXTURE_2D, gl.createTexture());
gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.NEAREST);
gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.NEAREST);
gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE);
gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE);
const bytes = new Uint8Array(rgba.buffer);
gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, w, h, 0, gl.RGBA, gl.UNSIGNED_BYTE, bytes);
const pixel = new Uint8Array(4);
start = performance.now();
for (let i = 0; i < n; ++i) {
    gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, w, h, gl.RGBA, gl.UNSIGNED_BYTE, bytes);
    gl.drawArrays(gl.TRIANGLES, 0, 3);
}
gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, pixel);
results.webgl = (performance.now() - start) / n;
results.renderer = gl.getParameter(gl.RENDERER);
done(results);
"""


def main():
    # The page's files are in site/; the page runs unpaced (?fps=0), to count.
    folder = os.path.join(sys.argv[1], 'site')
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    server = page.serve(folder)
    driver = page.browser('--enable-unsafe-swiftshader')
    try:
        driver.set_script_timeout(120)
        driver.get(page.page_address(server) + '?fps=0')
        driver.execute_script(COUNT_FRAMES)
        time.sleep(2)  # started, and warm
        rates = []
        for _ in range(rounds):
            before, start = driver.execute_script(COUNT_FRAMES), time.monotonic()
            time.sleep(3)
            rates.append((driver.execute_script(COUNT_FRAMES) - before) / (time.monotonic() - start))
        uploads = [driver.execute_async_script(UPLOADS, 200) for _ in range(rounds)]
    finally:
        driver.quit()
        server.shutdown()
    print(f'page: {statistics.median(rates):.0f} frames a second (median of {rounds} rounds of 3 s; '
          f'all: {", ".join(f"{r:.0f}" for r in rates)})')
    print(f'a 601x400 frame onto a canvas, ms, medians of {rounds} rounds of 200:')
    print(f'  2D putImageData (the page\'s way): {statistics.median(u["imagedata"] for u in uploads):.3f}')
    webgl = [u['webgl'] for u in uploads if u['webgl'] is not None]
    if webgl:
        print(f'  WebGL texSubImage2D and draw:     {statistics.median(webgl):.3f}  ({uploads[0]["renderer"]})')
    else:
        print('  WebGL: unavailable in this browser')


if __name__ == '__main__':
    main()
