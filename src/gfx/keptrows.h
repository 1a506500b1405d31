// Rows at the top of the back buffer that are drawn the same way frame after frame (the play's status
// bar), kept rather than drawn again while nothing they show changes.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// After a few draws in a row with the same key, the drawing is done over two different backgrounds of
// the rows and of the rows below them: when it gives the same pixels over both and leaves the rows
// below as they were, it depends on nothing under it and reaches no further, and its pixels are
// kept. From then on they are copied in place of the drawing while the key (all that the drawing
// shows) and the pictures it draws from (video::PictureChanges) stay the same. Direct3D only, on the
// device's own back buffer: otherwise, and where the drawing is not shown to be so, it is drawn.
class DDKeptRows {
 public:
  explicit DDKeptRows(int rows) : rows_(rows) {}
  // The rows as `draw` draws them into BackBuffer, all that it shows described by `key`.
  void Draw(const std::string& key, const std::function<void()>& draw);

 private:
  // Draws and keeps the pixels, the background put back under them; false (nothing drawn, the
  // background as it was) when the drawing is not shown to depend on nothing under it.
  bool Keep(const std::function<void()>& draw);
  // Copies the kept pixels into BackBuffer; false when it cannot be locked.
  bool CopyIn() const;

  const int rows_;
  std::string key_;
  uint64_t pictures_ = 0;
  int width_ = 0;
  int bpp_ = 0;
  int steady_ = 0;              // the draws since the key last changed
  std::vector<uint8_t> kept_;   // the rows' pixels as the drawing left them
  std::vector<uint8_t> under_, first_, second_;  // the rows while the drawing is kept
};
