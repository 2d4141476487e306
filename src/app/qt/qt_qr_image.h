#pragma once
// A QR module matrix as a picture: every module a square of whole pixels, so the
// code stays sharp; a bigger picture is drawn again, never stretched.

#include <QImage>

#include "login/qr_matrix.h"

namespace bv {

// `modulePixels` pixels per module (at least 1); black on white, quiet zone included.
QImage QrImage(const QrMatrix& matrix, int modulePixels);

// The largest whole module size that fits `pixels` (at least 1).
int ModulePixelsFor(const QrMatrix& matrix, int pixels);

}  // namespace bv
