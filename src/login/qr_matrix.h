#pragma once
// A QR code as a plain grid of modules, made by libqrencode, for any face to draw:
// the window paints one rectangle per dark module (crisp at every size), the
// command line prints half-block characters.

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace bv {

class QrMatrix {
 public:
  // Quiet zone on every side, in modules; the QR standard asks for 4.
  static constexpr int kQuietZone = 4;

  QrMatrix() = default;
  // Width and height in modules, the quiet zone included; 0 for an empty matrix.
  int Size() const { return size_; }
  bool Empty() const { return size_ == 0; }
  // True for a dark module; the quiet zone and anything outside are light.
  bool Dark(int x, int y) const;

 private:
  friend Result<QrMatrix> EncodeQr(std::string_view text);
  int size_ = 0;
  std::vector<bool> dark_;
};

// Encodes `text` as 8-bit data with error correction level M, the smallest version
// that holds it.
Result<QrMatrix> EncodeQr(std::string_view text);

// The matrix for a terminal: two module rows per text line with "▀", "▄", "█" and
// a blank, dark modules drawn in the foreground colour. `invert` draws the light
// modules instead, for terminals with light text on a dark background, where a
// scanner needs the code's dark parts to be the dark ones on screen.
std::string RenderHalfBlocks(const QrMatrix& matrix, bool invert = true);

}  // namespace bv
