// Decodes the show's music in fresh instances of both builds, one at a time and taking turns,
// each instance in a frame of its own (one.html); window.done holds, once all have ended, the
// lines each instance printed, by build. ?rounds=N&runs=N set the instances per build and the
// decodes per instance.
"use strict";

const params = new URLSearchParams(location.search);
const rounds = Number(params.get("rounds") || 5);
const runs = Number(params.get("runs") || 3);
const log = document.getElementById("log");

function instance(build) {
  return new Promise((resolve) => {
    const frame = document.createElement("iframe");
    const heard = (event) => {
      if (event.source !== frame.contentWindow) return;
      window.removeEventListener("message", heard);
      frame.remove();
      log.textContent += `${build}: ${event.data.join(" | ")}\n`;
      resolve(event.data);
    };
    window.addEventListener("message", heard);
    frame.src = `one.html?build=${build}&runs=${runs}`;
    document.body.appendChild(frame);
  });
}

(async () => {
  const results = { plain: [], simd: [] };
  for (let round = 0; round < rounds; round++)
    for (const build of round % 2 ? ["simd", "plain"] : ["plain", "simd"])
      results[build].push(await instance(build));
  window.done = results;
})();
