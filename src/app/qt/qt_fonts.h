#pragma once
// The window's texts are Chinese; without a font that has the glyphs Qt draws boxes.

namespace bv {

// Makes the application font one that covers Simplified Chinese when the current
// one does not (WenQuanYi Micro Hei when installed). After QApplication exists.
void UseChineseCapableFont();

}  // namespace bv
