/*
 * Binds window events to MainActions calls. Each lambda captures the actions by reference, so
 * copying the returned WindowEvents still leaves every copy calling the same object.
 */
#include "app/qt/qt_actions.h"

#include "app/main_actions.h"

namespace bv {

WindowEvents EventsFor(MainActions& actions) {
  WindowEvents events;
  events.startUp = [&actions] { actions.StartUp(); };
  events.selectIdKind = [&actions] { actions.SelectIdKind(); };
  events.runParse = [&actions] { actions.RunParse(); };
  events.startDownload = [&actions] { actions.StartDownload(); };
  events.convertAvToBv = [&actions] { actions.ConvertAvToBv(); };
  events.shutdown = [&actions] { actions.Shutdown(); };
  return events;
}

}  // namespace bv
