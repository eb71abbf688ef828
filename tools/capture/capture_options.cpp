/*
 * Turns the command line into capture options in two stages. The loop first reads each argument by
 * itself and stores its value; the checks after it then judge the combination, fill in the whole
 * show for a video without a range, and put the still times in order. The first complaint ends the
 * parsing and is returned as text, leaving the options partly filled, so they are fit for use only
 * after an empty result.
 */
#include "tools/capture/capture_options.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

const char kCaptureUsage[] =
    "usage: varnelle-capture (--at MS[,MS...] | --from MS --to MS) [--out DIR] [--raw]\n"
    "                        [--fps F] [--data DIR]\n"
    "       varnelle-capture --video FILE [--from MS --to MS] [--fps F] [--scale K] [--data DIR]\n"
    "Runs the show on a virtual clock that moves 1/F s on at every frame shown, records frames,\n"
    "and ends the show with an Escape after the last frame wanted.\n"
    "  --at MS,...      the frame shown at each show time (the first frame at or after it), as\n"
    "                   DIR/NNNNNN.png with NNNNNN the time in milliseconds\n"
    "  --from MS --to MS\n"
    "                   every frame with a show time from the first MS up to, not including,\n"
    "                   the second, as DIR/frame-NNNNN.png numbered from 0\n"
    "  --out DIR        the folder for the pictures and the sound (made when missing)\n"
    "  --raw            the frames as raw RGB24, 640 x 480 x 3 bytes each, on standard output\n"
    "                   instead of PNG files (--out is then optional)\n"
    "  --video FILE     a finished video of the show (or of --from to --to) with its sound,\n"
    "                   H.264 and AAC, made by ffmpeg; FILE's ending picks the container (.mp4)\n"
    "  --scale K        the video's pixels per show pixel, across and down, 1 to 8 (default 1);\n"
    "                   each pixel stays a sharp square\n"
    "  --fps F          frames per second of show time, 1 to 1000 (default 60)\n"
    "  --data DIR       the folder that holds k19.dat and kv.mp3 (default: the current one)\n"
    "With --out, the sound the show played over the recorded frames goes to DIR/sound.wav\n"
    "(over show time 0 to the last still for --at), silence when it played none. Every file\n"
    "appears whole or not at all.\n";

namespace {

// Show times are written with six digits.
constexpr int64_t kLatestTime = 999999;
// Sequence frames are numbered with five digits.
constexpr double kMostFrames = 100000;

// The length limit and the digit test come first, so std::stoll cannot throw. A minus sign is
// refused too, which keeps -1 free to mean "not asked".
bool ReadTime(const std::string& text, int64_t& ms) {
  if (text.empty() || text.size() > 6 ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  ms = std::stoll(text);
  return ms <= kLatestTime;
}

}  // namespace

std::string ParseCaptureOptions(const std::vector<std::string>& args, sCaptureOptions& o) {
  // Looked for before anything else, so --help wins even on an otherwise wrong command line.
  if (std::find(args.begin(), args.end(), "--help") != args.end()) {
    o.help = true;
    return "";
  }
  // Needed because an explicit --scale 1 cannot be told from the default by its value.
  bool scaleSeen = false;
  for (size_t i = 0; i < args.size(); i++) {
    const std::string& arg = args[i];
    if (arg == "--raw") {
      o.raw = true;
      continue;
    }
    if (arg != "--at" && arg != "--from" && arg != "--to" && arg != "--out" && arg != "--fps" &&
        arg != "--data" && arg != "--video" && arg != "--scale")
      return "unknown option " + arg;
    if (i + 1 >= args.size()) return arg + " needs a value";
    // The next argument is taken as the value whatever it looks like, and the index moves past it:
    // "--out --raw" names a folder "--raw".
    const std::string& value = args[++i];
    if (arg == "--at") {
      size_t start = 0;
      for (;;) {
        size_t comma = value.find(',', start);
        int64_t ms;
        // Without a further comma the length reaches past the end and substr takes the rest. An
        // empty piece, as in "100,,200" or after a trailing comma, is refused by ReadTime.
        if (!ReadTime(value.substr(start, comma - start), ms))
          return "--at takes show times in milliseconds, 0 to 999999, separated by commas";
        o.at.push_back(ms);
        if (comma == std::string::npos) break;
        start = comma + 1;
      }
    } else if (arg == "--from" || arg == "--to") {
      if (!ReadTime(value, arg == "--from" ? o.from : o.to))
        return arg + " takes a show time in milliseconds, 0 to 999999";
    } else if (arg == "--fps") {
      char* end;
      errno = 0;
      o.fps = std::strtod(value.c_str(), &end);
      // *end catches trailing text such as "60x"; the range test is negated so that a NaN, which
      // fails every comparison, is refused as well.
      if (value.empty() || *end || errno || !(o.fps >= 1 && o.fps <= 1000))
        return "--fps takes a number of frames per second from 1 to 1000";
    } else if (arg == "--scale") {
      if (value.size() != 1 || value[0] < '1' || value[0] > '8')
        return "--scale takes a whole number from 1 to 8";
      o.scale = value[0] - '0';
      scaleSeen = true;
    } else if (arg == "--video") {
      if (value.empty()) return "--video needs a file name";
      o.video = value;
    } else {
      if (value.empty()) return arg + " needs a folder";
      (arg == "--out" ? o.out : o.data) = value;
    }
  }
  if (!o.video.empty()) {
    if (o.raw || !o.out.empty())
      return "--video makes a file of its own: leave out --raw and --out";
    if (!o.at.empty())
      return "--video records a sequence: --from and --to, or neither for the whole show";
    // Applies when both ends are absent; a single one is left for the pair check below.
    if (o.from < 0 && o.to < 0) {
      o.from = 0;
      o.to = kShowEndMs;
    }
  } else if (scaleSeen) {
    return "--scale goes with --video";
  }
  const bool fromSeen = o.from >= 0, toSeen = o.to >= 0;
  if (fromSeen != toSeen) return "--from and --to go together";
  // Equal sides mean both or neither were given: with --at and a range it is false == false, with
  // none of them true == true.
  if (o.at.empty() == !fromSeen) return "give either --at or --from and --to";
  if (fromSeen) {
    if (o.to <= o.from) return "--to must come after --from";
    // The whole show at 60 frames per second is 36000 * 60 / 1000 = 2160 frames.
    if ((o.to - o.from) * o.fps / 1000 > kMostFrames) return "more than 100000 frames asked for";
  }
  if (o.out.empty() && !o.raw && o.video.empty()) return "give --out DIR, or --raw";
  // Times from several --at options pile up in one list. Sorting first brings equal times
  // together, which std::unique needs: 300,100,300 becomes 100,300.
  std::sort(o.at.begin(), o.at.end());
  o.at.erase(std::unique(o.at.begin(), o.at.end()), o.at.end());
  return "";
}
