// The smaller pieces of signing in: the cookie as text, the account check, the QR
// modules and their terminal form.
#include <gtest/gtest.h>
#include <zbar.h>

#include <optional>
#include <string>
#include <vector>

#include "fake_site.h"
#include "login/account_check.h"
#include "login/qr_matrix.h"
#include "login/session_cookie_text.h"
#include "net/code_pages.h"

namespace bv {
namespace {

// Checks the helpers around signing in, each on its own. Cookie values are cut out of raw response
// headers and tested for the characters they may hold. The account check runs against a fake site
// whose request log is read afterwards, so the order of its cases matters. The QR tests go round
// in a circle: a text becomes a matrix, the matrix becomes pixels or half-block text, and zbar or
// the small reader below turns that back for comparison with what went in.
TEST(SessionCookieTextTest, SetCookieValueTakesTheNamedPairAsSent) {
  const std::string headers =
      "Content-Type: application/json\r\n"
      "set-cookie: bili_jct=abc; Path=/\r\n"
      "Set-Cookie:  SESSDATA=ab%2C12%2A34 ; Path=/; HttpOnly\r\n"
      "Set-Cookie: SESSDATA=second; Path=/\r\n"
      "X-SESSDATA: SESSDATA=nope\r\n";
  // The first SESSDATA pair wins over "second", the blanks around it are dropped and the percent
  // escapes stay. X-SESSDATA is no Set-Cookie line, so its pair never counts.
  EXPECT_EQ(SetCookieValue(headers, "SESSDATA"), "ab%2C12%2A34");
  EXPECT_EQ(SetCookieValue(headers, "bili_jct"), "abc");
  EXPECT_EQ(SetCookieValue(headers, "sid"), std::nullopt);
  // A last header without a closing CR LF still gives its value.
  EXPECT_EQ(SetCookieValue("Set-Cookie: SESSDATA=last", "SESSDATA"), "last");
  EXPECT_EQ(SetCookieValue("", "SESSDATA"), std::nullopt);
}

TEST(SessionCookieTextTest, OnlyCookieOctetsPass) {
  // A comma passes only in its escaped form: "%2C" is three plain characters, a bare "," is
  // refused. A CR LF has to fail because it would end the Cookie header and start another one.
  const std::pair<std::string, bool> cases[] = {
      {"5e8b2f4a%2C1780000000%2C3c1d7%2Ac1CjB9", true},
      {"", false},
      {"a b", false},
      {"a;b", false},
      {"a\r\nX-Injected: 1", false},
      {"a,b", false},
      {"\"quoted\"", false},
      {"back\\slash", false},
      {"\xe4\xb8\xad", false},
  };
  for (const auto& [value, ok] : cases) EXPECT_EQ(IsSessionCookieText(value), ok) << value;
}

TEST(AccountCheckTest, OutcomesFollowTheSitesAnswer) {
  test::FakeSite site;
  site.AcceptSession("good%2Ccookie");
  struct Case {
    std::string origin, cookie;
    std::optional<FailureKind> failure;  // none: accepted
    std::string name;                    // UTF-8
  };
  const Case cases[] = {
      {.origin = site.origin(), .cookie = "good%2Ccookie", .failure = {}, .name = "测试用户"},
      // Refused: the site answered, but not with code 0.
      {.origin = site.origin(), .cookie = "other", .failure = FailureKind::Login, .name = ""},
      {.origin = site.origin(), .cookie = "", .failure = FailureKind::Login, .name = ""},
      // No answer at all.
      {.origin = test::UnreachableOrigin(),
       .cookie = "good%2Ccookie",
       .failure = FailureKind::Network,
       .name = ""},
  };
  for (const auto& c : cases) {
    const Result<Account> check = CheckAccount(c.origin, c.cookie);
    // Has to stop the test on a mismatch: the branches below read check->name, or check.error()
    // and *c.failure, which exist only when both sides agree.
    ASSERT_EQ(check.has_value(), !c.failure) << c.cookie;
    if (check) {
      // The account's name is held in the ANSI code page while the table is UTF-8, so it is
      // converted before comparing.
      EXPECT_EQ(AnsiToUtf8(check->name), c.name);
    } else {
      EXPECT_EQ(check.error().kind, *c.failure) << c.cookie;
      EXPECT_FALSE(check.error().message.empty()) << c.cookie;
    }
  }
  // Sent as the start-up check sends it, the value untouched.
  const auto requests = site.RequestsTo("/x/space/myinfo");
  ASSERT_FALSE(requests.empty());
  // The front request belongs to the first case, as the cases run in order; putting another one
  // ahead of it would change the cookie expected here.
  EXPECT_EQ(requests.front().cookie, "SESSDATA=good%2Ccookie;");
}

// zbar reads the matrix back, four pixels per module: proof the modules are a QR code.
std::vector<std::string> Decode(const QrMatrix& matrix) {
  // Dividing a pixel by kScale gives its module: pixels 0 to 3 fall in module 0, 4 to 7 in module
  // 1.
  constexpr int kScale = 4;
  const int size = matrix.Size() * kScale;
  std::vector<unsigned char> pixels(static_cast<std::size_t>(size * size));
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x)
      pixels[static_cast<std::size_t>(y * size + x)] =
          matrix.Dark(x / kScale, y / kScale) ? 0 : 255;
  zbar::ImageScanner scanner;
  scanner.set_config(zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_ENABLE, 1);
  // Y800 is one grey byte per pixel, so the buffer is size * size bytes with 0 for black and 255
  // for white. The image only points into pixels, which must outlive the scan.
  zbar::Image image(static_cast<unsigned>(size), static_cast<unsigned>(size), "Y800", pixels.data(),
                    pixels.size());
  scanner.scan(image);
  std::vector<std::string> texts;
  for (auto symbol = image.symbol_begin(); symbol != image.symbol_end(); ++symbol)
    texts.push_back(symbol->get_data());
  return texts;
}

TEST(QrMatrixTest, EncodesWithAQuietZoneAndDecodesBack) {
  const std::string url =
      "https://passport.bilibili.com/h5-app/passport/login/scan?navhide=1&qrcode_key="
      "8587cf8106a0b863c46d6bab913537f6&from=";
  const Result<QrMatrix> result = EncodeQr(url);
  ASSERT_TRUE(result) << result.error().message;
  const QrMatrix& matrix = *result;
  ASSERT_GT(matrix.Size(), 2 * QrMatrix::kQuietZone);
  // q counts inwards from the edge while i runs along it, so the four checks cover the top, left,
  // bottom and right margins in that order, corners included.
  for (int i = 0; i < matrix.Size(); ++i)
    for (int q = 0; q < QrMatrix::kQuietZone; ++q) {
      EXPECT_FALSE(matrix.Dark(i, q));
      EXPECT_FALSE(matrix.Dark(q, i));
      EXPECT_FALSE(matrix.Dark(i, matrix.Size() - 1 - q));
      EXPECT_FALSE(matrix.Dark(matrix.Size() - 1 - q, i));
    }
  // A finder pattern's corner sits just inside the quiet zone.
  EXPECT_TRUE(matrix.Dark(QrMatrix::kQuietZone, QrMatrix::kQuietZone));
  // Comparing the whole list also demands that zbar found exactly one symbol.
  EXPECT_EQ(Decode(matrix), std::vector<std::string>{url});

  const Result<QrMatrix> empty = EncodeQr("");
  ASSERT_FALSE(empty);
  EXPECT_NE(empty.error().message, "");
}

// Reads half blocks back into modules: each character is two module rows.
std::vector<std::vector<bool>> ReadHalfBlocks(const std::string& text, bool invert) {
  std::vector<std::vector<bool>> rows;
  std::size_t at = 0;
  while (at < text.size()) {
    std::vector<bool> top, bottom;
    // Only '\n' ends a line here, so the last line needs one too.
    while (text[at] != '\n') {
      // A space is one byte, while each block character takes three in UTF-8; stepping by the
      // cell's own length keeps a column equal to one module.
      const std::string cell = text[at] == ' ' ? " " : text.substr(at, 3);
      at += cell.size();
      const bool t = cell == "\u2580" || cell == "\u2588";
      const bool b = cell == "\u2584" || cell == "\u2588";
      // Without invert, ink stands for a dark module; with it, ink stands for a light one. A space
      // under invert therefore reads as two dark modules: false != true gives true for both
      // halves.
      top.push_back(t != invert);
      bottom.push_back(b != invert);
    }
    ++at;
    rows.push_back(top);
    rows.push_back(bottom);
  }
  return rows;
}

TEST(QrMatrixTest, HalfBlocksHoldEveryModule) {
  const QrMatrix matrix = *EncodeQr("https://example.invalid/q?k=1");
  for (const bool invert : {true, false}) {
    const auto rows = ReadHalfBlocks(RenderHalfBlocks(matrix, invert), invert);
    // An odd size leaves one light row below the code.
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(matrix.Size() + matrix.Size() % 2));
    // Compares only the matrix's own rows. With a size of 33 there would be 34 rows read, and row
    // 33, the filler, is left out.
    for (int y = 0; y < matrix.Size(); ++y) {
      ASSERT_EQ(rows[y].size(), static_cast<std::size_t>(matrix.Size()));
      for (int x = 0; x < matrix.Size(); ++x)
        EXPECT_EQ(rows[y][x], matrix.Dark(x, y)) << x << "," << y;
    }
  }
}

}  // namespace
}  // namespace bv
