/*
 * Turns a picture into the texts of its QR codes: the picture becomes 8-bit gray, its rows are
 * packed into one buffer, and zbar scans that buffer.
 */
#include "qr_decode.h"

#include <zbar.h>

namespace bv::test {

std::vector<std::string> DecodeQr(const QImage& picture) {
  const QImage gray = picture.convertToFormat(QImage::Format_Grayscale8);
  std::vector<unsigned char> pixels;
  for (int y = 0; y < gray.height(); ++y) {
    const uchar* line = gray.constScanLine(y);
    // Qt pads each scan line to a multiple of four bytes, 10 pixels to 12 bytes, while zbar reads
    // rows without gaps, so only width() bytes are taken.
    pixels.insert(pixels.end(), line, line + gray.width());
  }
  zbar::ImageScanner scanner;
  scanner.set_config(zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_ENABLE, 1);
  zbar::Image image(static_cast<unsigned>(gray.width()), static_cast<unsigned>(gray.height()),
                    "Y800", pixels.data(), pixels.size());
  scanner.scan(image);
  std::vector<std::string> texts;
  for (auto symbol = image.symbol_begin(); symbol != image.symbol_end(); ++symbol)
    texts.push_back(symbol->get_data());
  return texts;
}

}  // namespace bv::test
