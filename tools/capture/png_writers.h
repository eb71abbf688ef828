// Frames compressed to PNG files on threads of their own, so that the show does not wait for
// zlib: the show's thread opens each file (a folder that cannot be written is known at once)
// and hands over the picture; the writers compress, write and put the file in its place. A
// file appears whole or not at all (filekit). A picture handed over for
// several files (a frame that shows again unchanged, stills on one frame) is compressed once.
// A short queue keeps the memory small and holds the show back when the writers fall behind.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "tools/filekit/file_out.h"
#include "tools/mkpictures/png_file.h"

class sPngWriters {
 public:
  using sImage = std::variant<sRgbImage, sIndexedImage>;
  struct sPicture {
    explicit sPicture(sImage image) : image(std::move(image)) {}
    const sImage image;
    // Filled by the first writer that takes the picture.
    std::once_flag compressed;
    std::vector<uint8_t> png;
    std::string failure;
  };

  // At least one writer.
  explicit sPngWriters(int threads);
  ~sPngWriters();  // waits for every picture handed over
  sPngWriters(const sPngWriters&) = delete;
  sPngWriters& operator=(const sPngWriters&) = delete;

  // A fitting number of writers: the cores this process may use but one for the show, at
  // most 4, at least 1.
  static int ThreadsForThisMachine();

  // Opens the file; throws std::runtime_error naming it and the reason when that fails. May
  // wait for room in the queue.
  void Write(const std::string& path, std::shared_ptr<sPicture> picture);
  // Waits until everything handed over is written.
  void Drain();
  // The first failure of a writer, empty while there is none; any thread.
  std::string Failure();

 private:
  struct sJob {
    std::unique_ptr<filekit::sFileOut> file;
    std::shared_ptr<sPicture> picture;
  };
  void Run();

  std::mutex lock_;
  std::condition_variable changed_;
  std::deque<sJob> queue_;
  size_t capacity_;
  int busy_ = 0;  // jobs taken and not yet done
  bool stop_ = false;
  std::string failure_;
  std::vector<std::thread> threads_;
};
