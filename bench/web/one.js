// One instance of decode_bench from the build the address names (plain/ or simd/); what it
// prints goes to the page around it when it exits.
"use strict";

const params = new URLSearchParams(location.search);
const build = params.get("build") === "simd" ? "simd" : "plain";
const lines = [];
window.Module = {
  arguments: [params.get("runs") || "3"],
  locateFile: (path) => `${build}/${path}`,  // the data file too, which is looked for beside the page
  print: (text) => lines.push(text),
  printErr: (text) => lines.push(`error: ${text}`),
  onExit: (code) => parent.postMessage(code === 0 ? lines : [...lines, `exit ${code}`], location.origin),
  onAbort: (what) => parent.postMessage([...lines, `abort: ${what}`], location.origin),
  quit: () => {},
};
const program = document.createElement("script");
program.src = `${build}/decode_bench_page.js`;
program.onerror = () => parent.postMessage([`error: ${program.src} could not be loaded`], location.origin);
document.head.appendChild(program);
