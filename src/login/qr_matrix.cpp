#include "login/qr_matrix.h"

#include <qrencode.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace bv {
namespace {

struct QrCodeDeleter {
  void operator()(QRcode* code) const { QRcode_free(code); }
};
using QrCodeHandle = std::unique_ptr<QRcode, QrCodeDeleter>;

}  // namespace

bool QrMatrix::Dark(int x, int y) const {
  if (x < 0 || y < 0 || x >= size_ || y >= size_) return false;
  return dark_[static_cast<std::size_t>(y) * static_cast<std::size_t>(size_) +
               static_cast<std::size_t>(x)];
}

Result<QrMatrix> EncodeQr(std::string_view text) {
  if (text.empty()) return Fail(FailureKind::Usage, "nothing to encode");
  // QRcode_encodeData takes a length, so the text needs no terminating NUL.
  QrCodeHandle code(QRcode_encodeData(static_cast<int>(text.size()),
                                      reinterpret_cast<const unsigned char*>(text.data()), 0,
                                      QR_ECLEVEL_M));
  if (!code) {
    const int error = errno;
    return Fail(FailureKind::Internal,
                std::string("the QR code could not be made: ") + std::strerror(error), {}, error);
  }
  const int inner = code->width;
  const int size = inner + 2 * QrMatrix::kQuietZone;
  QrMatrix matrix;
  matrix.size_ = size;
  matrix.dark_.assign(static_cast<std::size_t>(size) * static_cast<std::size_t>(size), false);
  for (int y = 0; y < inner; ++y)
    for (int x = 0; x < inner; ++x) {
      // Bit 0 of each module byte is its colour; the other bits describe its role.
      const bool dark = (code->data[y * inner + x] & 1) != 0;
      matrix.dark_[static_cast<std::size_t>(y + QrMatrix::kQuietZone) *
                       static_cast<std::size_t>(size) +
                   static_cast<std::size_t>(x + QrMatrix::kQuietZone)] = dark;
    }
  return matrix;
}

std::string RenderHalfBlocks(const QrMatrix& matrix, bool invert) {
  static constexpr const char* kCells[4] = {" ", "\u2584", "\u2580", "\u2588"};  // by top, bottom
  std::string out;
  for (int y = 0; y < matrix.Size(); y += 2) {
    for (int x = 0; x < matrix.Size(); ++x) {
      // Below the last row (odd size) counts as quiet zone, which is light.
      const bool top = matrix.Dark(x, y) != invert;
      const bool bottom = (y + 1 < matrix.Size() ? matrix.Dark(x, y + 1) : false) != invert;
      out += kCells[(top ? 2 : 0) + (bottom ? 1 : 0)];
    }
    out += '\n';
  }
  return out;
}

}  // namespace bv
