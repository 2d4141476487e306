// bvsave: the window and its actions.

#include <QApplication>

#include "app/main_actions.h"
#include "app/qt/qt_actions.h"
#include "app/qt/qt_fonts.h"
#include "app/qt/qt_session_cookie.h"
#include "app/qt/qt_window.h"
#include "app/settings.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  bv::UseChineseCapableFont();

  bv::SharedState state;
  state.settings = bv::LoadSettings();
  state.settings.sessionCookie = bv::LoadSessionCookie(state.settings);

  bv::QtWindow window;
  bv::MainActions actions(window.Port(), state);
  window.SetEvents(bv::EventsFor(actions));
  window.show();
  return QApplication::exec();
}
