#pragma once
// Input event scripts: timed keyboard, mouse, pad and controller events fed
// to the input layer, for headless runs (--input FILE) and tests.
//
// One event per line: a time in seconds, then the event. Times count on the
// os clock (so a run on the virtual clock is deterministic) from the moment
// the script was read, and never go backwards from one line to the next.
// Words compare without regard to case; "#" starts a comment; blank lines
// are skipped.
//
//   <time> key down|up <key>              a key-table name (A, MINUS, LSHIFT,
//                                         NUMPADENTER, ...) or its DIK code
//   <time> mouse move <dx> <dy>           relative counts
//   <time> mouse wheel <dz>               120 counts a notch
//   <time> mouse down|up <0..3>
//   <time> pad <0..3> connect|disconnect
//   <time> pad <n> down|up <button>       A B X Y LB RB BACK START LTHUMB
//                                         RTHUMB UP DOWN LEFT RIGHT, or the
//                                         bit 0..15 (10 and 11 do not exist)
//   <time> pad <n> triggers <0..255> <0..255>          left, right
//   <time> pad <n> thumbs <lx> <ly> <rx> <ry>          -32768..32767
//   <time> controller <0..3> attach "<product name>" <vid> <pid> [slider] [xinput]
//                                         vid and pid in hex (046D, 0xC29B)
//   <time> controller <n> detach
//   <time> controller <n> axes <x> <y> <z> <rx> [<slider>]   positions -1..1
//   <time> controller <n> down|up <0..127>
//
// For example:
//   0.5  key down GRAVE
//   0.6  key up GRAVE
//   1    pad 0 connect
//   1.25 pad 0 thumbs 0 32767 0 0
//   2    controller 0 attach "Racing Wheel" 046D C29B slider
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/window.h"

namespace input {

class EventScript {
 public:
  // Reads a script from a host file. On any bad line nothing is kept and
  // `errors` holds one "FILE:LINE: what is wrong" per bad line.
  bool Load(const std::string& path, std::vector<std::string>& errors);
  // The same from text; `source` names it in the errors.
  bool Parse(std::string_view text, std::string_view source, std::vector<std::string>& errors);

  // Applies, in order, every event whose time has come; key messages and
  // device notices go to the window. Returns how many were applied.
  int DeliverDueEvents(os::WindowHandle window);
  // Events not yet delivered.
  size_t Pending() const { return events_.size() - next_; }

 private:
  struct Event {
    double time = 0;
    std::function<void(os::WindowHandle)> apply;
  };
  std::vector<Event> events_;
  size_t next_ = 0;
  double start_ = 0;  // the clock when the script was read
};

}  // namespace input
