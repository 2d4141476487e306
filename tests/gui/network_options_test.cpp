// The network group of controls, offscreen: what it shows of the settings (never a
// proxy's password), what it writes back, and entries it refuses without writing
// anything.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QSpinBox>

#include "app/qt/qt_network_options.h"

namespace bv {
namespace {

constexpr char kProxy[] = "socks5://user:s3cret@127.0.0.1:1080";

Settings Loaded() {
  Settings settings;
  settings.proxy = kProxy;
  settings.mirror = "upos-sz-mirrorcos.bilivideo.com";
  settings.maxRate = 2'500'000;
  return settings;
}

struct Controls {
  QLineEdit* proxy;
  QLineEdit* mirror;
  QSpinBox* rate;
};

Controls Find(QtNetworkOptions& options) {
  return {options.findChild<QLineEdit*>(QStringLiteral("代理")),
          options.findChild<QLineEdit*>(QStringLiteral("首选镜像")),
          options.findChild<QSpinBox*>(QStringLiteral("限速"))};
}

TEST(QtNetworkOptions, ShowsTheProxyWithoutItsPasswordAndKeepsItWhenLeftAlone) {
  QtNetworkOptions options;
  options.Load(Loaded());
  const Controls controls = Find(options);
  ASSERT_TRUE(controls.proxy && controls.mirror && controls.rate);
  EXPECT_EQ(controls.proxy->text(), QStringLiteral("socks5://***@127.0.0.1:1080"));
  for (const QLineEdit* edit : options.findChildren<QLineEdit*>())
    EXPECT_FALSE(edit->text().contains(QStringLiteral("s3cret")));
  EXPECT_EQ(controls.mirror->text(), QStringLiteral("upos-sz-mirrorcos.bilivideo.com"));
  EXPECT_EQ(controls.rate->value(), 2500);

  Settings saved;
  ASSERT_TRUE(options.Save(saved));
  EXPECT_EQ(saved.proxy, kProxy);
  EXPECT_EQ(saved.mirror, "upos-sz-mirrorcos.bilivideo.com");
  EXPECT_EQ(saved.maxRate, 2'500'000);
}

TEST(QtNetworkOptions, StoresWhatReadsAndRefusesTheRest) {
  struct Case {
    const char* name;
    const char *proxy, *mirror;
    int kilobytes;
    bool saves;
    std::string proxyAfter, mirrorAfter;  // when saved
    std::int64_t rateAfter;
  };
  const Case cases[] = {
      {.name = "a new proxy",
       .proxy = "http://proxy.example:3128",
       .mirror = "",
       .kilobytes = 0,
       .saves = true,
       .proxyAfter = "http://proxy.example:3128",
       .mirrorAfter = "",
       .rateAfter = 0},
      {.name = "host:port is an HTTP proxy",
       .proxy = " proxy.example:3128 ",
       .mirror = "m.example:81",
       .kilobytes = 800,
       .saves = true,
       .proxyAfter = "http://proxy.example:3128",
       .mirrorAfter = "m.example:81",
       .rateAfter = 800'000},
      {.name = "emptied",
       .proxy = "",
       .mirror = "",
       .kilobytes = 0,
       .saves = true,
       .proxyAfter = "",
       .mirrorAfter = "",
       .rateAfter = 0},
      {.name = "an unknown scheme",
       .proxy = "ftp://proxy.example:21",
       .mirror = "",
       .kilobytes = 0,
       .saves = false,
       .proxyAfter = "",
       .mirrorAfter = "",
       .rateAfter = 0},
      {.name = "a mirror with a path",
       .proxy = "",
       .mirror = "m.example/x",
       .kilobytes = 0,
       .saves = false,
       .proxyAfter = "",
       .mirrorAfter = "",
       .rateAfter = 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QtNetworkOptions options;
    options.Load(Loaded());
    const Controls controls = Find(options);
    controls.proxy->setText(QString::fromUtf8(c.proxy));
    controls.mirror->setText(QString::fromUtf8(c.mirror));
    controls.rate->setValue(c.kilobytes);
    Settings settings = Loaded();
    EXPECT_EQ(options.Save(settings), c.saves);
    EXPECT_EQ(options.Problem().isEmpty(), c.saves);
    const Settings expected = c.saves ? Settings{} : Loaded();
    EXPECT_EQ(settings.proxy, c.saves ? c.proxyAfter : expected.proxy);
    EXPECT_EQ(settings.mirror, c.saves ? c.mirrorAfter : expected.mirror);
    EXPECT_EQ(settings.maxRate, c.saves ? c.rateAfter : expected.maxRate);
  }
}

}  // namespace
}  // namespace bv
