/*
 * Paints a QR matrix module by module, and works out the module size for a wanted width.
 */
#include "app/qt/qt_qr_image.h"

#include <QPainter>
#include <algorithm>

namespace bv {

QImage QrImage(const QrMatrix& matrix, int modulePixels) {
  modulePixels = std::max(1, modulePixels);
  const int side = matrix.Size() * modulePixels;
  // A new QImage holds undefined pixels, hence the white fill before the dark modules are drawn.
  QImage image(side, side, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing, false);
  for (int y = 0; y < matrix.Size(); ++y)
    for (int x = 0; x < matrix.Size(); ++x)
      if (matrix.Dark(x, y))
        painter.fillRect(x * modulePixels, y * modulePixels, modulePixels, modulePixels, Qt::black);
  return image;
}

int ModulePixelsFor(const QrMatrix& matrix, int pixels) {
  // Division rounds down: 200 pixels for 29 modules give 6, a picture 174 wide.
  return matrix.Empty() ? 1 : std::max(1, pixels / matrix.Size());
}

}  // namespace bv
