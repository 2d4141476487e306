#pragma once
// What a phone would read from a picture of a QR code, decoded with zbar.

#include <QImage>
#include <string>
#include <vector>

namespace bv::test {

// The texts of every QR code found in `picture`.
std::vector<std::string> DecodeQr(const QImage& picture);

}  // namespace bv::test
