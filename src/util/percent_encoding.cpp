/*
 * Turns bytes into hex digits and back: percent escapes in both directions, and MD5 digests
 * printed through the same AppendHex. Conversion to UTF-8 comes before encoding or hashing, while
 * conversion from UTF-8 waits until the whole text is decoded, because one character may span
 * several escapes.
 */
#include "util/percent_encoding.h"

#include <openssl/evp.h>

#include <memory>

#include "net/code_pages.h"

namespace bv {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

bool IsUnreserved(unsigned char byte) {
  return byte == '-' || byte == '.' || (byte >= '0' && byte <= '9') ||
         (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z');
}

// Value of one hex digit of either case, or -1.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

void AppendHex(Text& out, unsigned char byte) {
  // The high half goes first: 0x2F gives "2", then "F".
  out.push_back(kHexDigits[byte >> 4]);
  out.push_back(kHexDigits[byte & 0x0F]);
}

struct MdContextFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using MdContext = std::unique_ptr<EVP_MD_CTX, MdContextFree>;

}  // namespace

Text PercentEncode(std::string_view text, bool keepUnreserved, bool asUtf8) {
  // Declared outside the branch because `text` is made to view it and is read until the end.
  Text utf8;
  if (asUtf8) {
    utf8 = AnsiToUtf8(text);
    text = utf8;
  }
  Text out;
  // Three characters per byte is the longest possible result.
  out.reserve(text.size() * 3);
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (keepUnreserved && IsUnreserved(byte)) {
      out.push_back(c);
    } else {
      out.push_back('%');
      AppendHex(out, byte);
    }
  }
  return out;
}

Text PercentDecode(std::string_view text, bool fromUtf8) {
  Text out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = HexValue(text[i + 1]);
      const int low = HexValue(text[i + 2]);
      // "%00" would put a zero byte into a text, which texts never hold; it stays
      // as written, like any other "%" that does not start an escape.
      if (high >= 0 && low >= 0 && (high | low) != 0) {
        // "%41" gives 4 * 16 + 1 = 65, the letter "A"; the loop's own step skips the third
        // character.
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return fromUtf8 ? Utf8ToAnsi(out) : out;
}

Text Md5Hex(std::string_view text, bool asUtf8, bool upperCase, bool shortForm) {
  Text utf8;
  if (asUtf8) {
    utf8 = AnsiToUtf8(text);
    text = utf8;
  }
  MdContext context(EVP_MD_CTX_new());
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digestLength = 0;
  // OpenSSL returns 1 on success; the chain stops at the first step that fails.
  if (!context || EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr) != 1 ||
      EVP_DigestUpdate(context.get(), text.data(), text.size()) != 1 ||
      EVP_DigestFinal_ex(context.get(), digest, &digestLength) != 1 || digestLength != 16)
    return {};
  Text hex;
  for (unsigned int i = 0; i < digestLength; ++i) AppendHex(hex, digest[i]);
  if (!upperCase) hex = ToLowerAscii(hex);
  // Characters 8 to 23 come from digest bytes 4 to 11.
  return shortForm ? hex.substr(8, 16) : hex;
}

}  // namespace bv
