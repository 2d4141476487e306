// bvsave: the window and its actions.

#include <QApplication>
#include <cstdio>
#include <cstring>

#include "app/qt/qt_fonts.h"
#include "app/qt/qt_program.h"
#include "app/qt/qt_session_cookie.h"
#include "app/qt/qt_translation.h"
#include "config/settings.h"
#include "net/network_defaults.h"
#include "util/process_setup.h"

namespace {

constexpr char kUsage[] =
    "Usage: bvsave [--help] [--version] [Qt options]\n"
    "\n"
    "Opens the bvsave window: look up a Bilibili video (BV) or series episode (EP)\n"
    "and save it as one MP4 file.\n"
    "\n"
    "Settings come from the environment (BVSAVE_SITE_ORIGIN, BVSAVE_API_ORIGIN,\n"
    "BVSAVE_CONNECTIONS, BVSAVE_SESSDATA) or from $XDG_CONFIG_HOME/bvsave/bvsave.conf;\n"
    "the login cookie otherwise from the system keyring.\n"
    "\n"
    "  -h, --help     show this text and exit\n"
    "      --version  show the version and exit\n";

// Answered before any window exists, so it works without a display.
bool AnswerWithoutWindow(int argc, char* argv[]) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kUsage, stdout);
      return true;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::puts("bvsave " BVSAVE_VERSION);
      return true;
    }
  }
  return false;
}

}  // namespace

int main(int argc, char* argv[]) {
  // Before anything reads the login cookie (the environment's included).
  bv::PrepareProcess();
  if (AnswerWithoutWindow(argc, argv)) return 0;

  QApplication application(argc, argv);
  bv::UseChineseCapableFont();
  // The standard buttons read 是 / 否 / 确定 like the rest of the window.
  const bv::QtChineseTranslation translation;
  if (!translation.Installed())
    std::fprintf(stderr, "bvsave: Qt's buttons stay in English: %s\n",
                 qPrintable(translation.Problem()));

  bv::SharedState state;
  state.settings = bv::LoadSettings();
  bv::SetNetworkDefaults(bv::NetworkDefaultsFor(state.settings));
  state.settings.sessionCookie = bv::LoadSessionCookie(state.settings);

  bv::ProgramWindow program(state);
  program.Window().show();
  return QApplication::exec();
}
