// The requests of the control channel, carried out on the console thread
// through the console controller with the rules of the console's own
// commands. A locked console takes a request only with the administrator
// password ("admin-password") and is locked again afterwards.
//
// Requests (fields besides "command"):
//   status
//   start | stop | exit
//   clients [online=1]
//   client-add name=N [type=dvr|emap|cc] [area=A] [tel=T] [fax=F] [address=A]
//   client-add-many pattern=P count=N [type=dvr|emap|cc] [area=A]
//                    (names P with its "%d" / "%05d" filled with 0..N-1;
//                    names that exist are skipped)
//   client-remove name=N
//   area-add name=N [type=dvr|emap|cc] [parent=P]
//   config [auth-id=ID] [auth-password=PW] [port=N] [secure=on|off]
//          [whitelist=on|off] [dos=on|off] [failover=on|off]
//          [auto-startup=on|off] [notify=on|off]
// (config changes the Authorized ID, password, port and switches only
// while the server is stopped, as the "Server Setup" dialog does.)
//
// Thread-safety: ExecuteControl runs on the console thread.
#pragma once

#include "gatekeep/app/control_protocol.h"
#include "gatekeep/app/control_ui.h"
#include "gatekeep/console/console_controller.h"

namespace kex::gatekeep::app {

// Carries out `request`; `ui` is the console's routing ui, pointed at a
// ControlUi for the time of the request.
control::Reply ExecuteControl(console::ConsoleController& console, RoutingUi& ui, const control::Fields& request);

// The settings part of "config": applied to the stored settings of `root`
// when no server runs. The same checks as the dialog's OK (except the port's
// owner, which is checked when the server starts).
control::Reply ConfigureOffline(const platform::DataRoot& root, const control::Fields& request);

}  // namespace kex::gatekeep::app
