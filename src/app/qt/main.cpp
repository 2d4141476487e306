// bvsave: the window and its actions.

#include <QApplication>

#include "app/qt/qt_fonts.h"
#include "app/qt/qt_program.h"
#include "app/qt/qt_session_cookie.h"
#include "config/settings.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  bv::UseChineseCapableFont();

  bv::SharedState state;
  state.settings = bv::LoadSettings();
  state.settings.sessionCookie = bv::LoadSessionCookie(state.settings);

  bv::ProgramWindow program(state);
  program.Window().show();
  return QApplication::exec();
}
