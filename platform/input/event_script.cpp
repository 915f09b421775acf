/*
 * Turns script text into a list of timed closures and runs them as the clock reaches their times.
 * Load reads a file and hands its text to Parse, which picks a reader by the device word; the
 * reader takes its arguments from a shared Words cursor and returns the closure. Helpers report a
 * bad word by throwing LineError, which Parse catches line by line, so one pass collects the
 * errors of the whole script. DeliverDueEvents then moves next_ through the stored events, so a
 * script must be loaded or parsed before anything is delivered.
 */
#include "platform/input/event_script.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <type_traits>

#include "platform/input/controller.h"
#include "platform/input/keyboard.h"
#include "platform/input/keys.h"
#include "platform/input/mouse.h"
#include "platform/input/no_case.h"
#include "platform/input/pads.h"
#include "platform/os/clock.h"

// The reader: each line is split into words (a double-quoted text is one
// word, "#" outside quotes ends the line), then read left to right as
// "<time> <device> ..." (the grammar is at the top of event_script.h). Each
// good line becomes a closure over the layer's own feed functions, so a
// scripted event does exactly what a test calling them does.

namespace input {
namespace {

// Thrown by the reading helpers to give up on the current line; Parse catches it and puts the
// source name and line number in front.
struct LineError {
  std::string what;
};

std::string Quoted(std::string_view word) { return "\"" + std::string(word) + "\""; }

// The words of one line with a cursor that only moves forward, so the order of the Next calls is
// the grammar. It owns copies of the words, and the views Next returns must not outlive it.
class Words {
 public:
  explicit Words(std::string_view line) {
    size_t i = 0;
    while (i < line.size()) {
      char c = line[i];
      if (std::isspace(static_cast<unsigned char>(c))) {
        ++i;
      } else if (c == '#') {
        break;
      } else if (c == '"') {
        // A quote opens a text only where a word would start; inside a plain word it is an
        // ordinary character. There are no escapes, and an empty pair of quotes gives an empty
        // word.
        size_t end = line.find('"', i + 1);
        if (end == std::string_view::npos) throw LineError{"a quoted text is not closed"};
        words_.emplace_back(line.substr(i + 1, end - i - 1));
        i = end + 1;
      } else {
        // A plain word also stops at "#", so A#note gives the word A and the rest is a comment.
        size_t end = i;
        while (end < line.size() && !std::isspace(static_cast<unsigned char>(line[end])) && line[end] != '#') ++end;
        words_.emplace_back(line.substr(i, end - i));
        i = end;
      }
    }
  }

  bool Empty() const { return words_.empty(); }

  std::string_view Next(std::string_view what) {
    if (next_ == words_.size()) throw LineError{"missing " + std::string(what)};
    return words_[next_++];
  }

  bool AtEnd() const { return next_ == words_.size(); }

  void End() const {
    if (!AtEnd()) throw LineError{"unexpected " + Quoted(words_[next_])};
  }

 private:
  std::vector<std::string> words_;
  size_t next_ = 0;
};

// The whole word as a number (integers in `base`).
template <typename T>
bool ParseWhole(std::string_view word, T& value, int base = 10) {
  const char* last = word.data() + word.size();
  std::from_chars_result r;
  if constexpr (std::is_floating_point_v<T>)
    r = std::from_chars(word.data(), last, value);
  else
    r = std::from_chars(word.data(), last, value, base);
  // from_chars stops at the first character it cannot use and would read 12x as 12; comparing
  // r.ptr with the end of the word rejects that.
  return !word.empty() && r.ec == std::errc() && r.ptr == last;
}

long long Integer(std::string_view word, long long min, long long max, std::string_view what) {
  long long value = 0;
  // A number too large for long long fails in ParseWhole and so gets the same message as one
  // outside the range.
  if (!ParseWhole(word, value) || value < min || value > max)
    throw LineError{std::string(what) + " must be a whole number from " + std::to_string(min) + " to " +
                    std::to_string(max) + ", not " + Quoted(word)};
  return value;
}

bool ParseNumber(std::string_view word, double& value) {
  // from_chars accepts inf and nan. A nan would slip through the range checks in Position and
  // Seconds, because every ordered comparison with it is false.
  return ParseWhole(word, value) && std::isfinite(value);
}

double Position(std::string_view word, std::string_view what) {
  double value = 0;
  if (!ParseNumber(word, value) || value < -1 || value > 1)
    throw LineError{std::string(what) + " must be a number from -1 to 1, not " + Quoted(word)};
  return value;
}

double Seconds(std::string_view word) {
  double value = 0;
  if (!ParseNumber(word, value) || value < 0)
    throw LineError{"the time must be a number of seconds, 0 or more, not " + Quoted(word)};
  return value;
}

uint16_t Hex16(std::string_view word, std::string_view what) {
  std::string_view digits = word;
  // from_chars does not take a 0x prefix, so 0xC29B is cut to C29B and gives 49819. A bare 0x is
  // left whole and fails, as parsing stops at the x.
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) digits.remove_prefix(2);
  unsigned value = 0;
  // At most four digits keeps the value within 16 bits, so the cast below loses nothing.
  if (digits.size() > 4 || !ParseWhole(digits, value, 16))
    throw LineError{std::string(what) + " must be 1 to 4 hex digits, not " + Quoted(word)};
  return static_cast<uint16_t>(value);
}

// The index of the word in `choices`.
size_t Choice(std::string_view word, std::initializer_list<std::string_view> choices, std::string_view what) {
  size_t i = 0;
  for (std::string_view c : choices) {
    // Callers branch on this index, so reordering a list of choices means changing the comparisons
    // or switch cases that use it.
    if (EqualNoCase(word, c)) return i;
    ++i;
  }
  throw LineError{"unknown " + std::string(what) + " " + Quoted(word)};
}

bool DownOrUp(Words& w) { return Choice(w.Next("down or up"), {"down", "up"}, "action (down or up)") == 0; }

int KeyCode(std::string_view word) {
  const KeyInfo* key = FindKey(word);
  long long code = 0;
  // The word is tried as a name first, so one that is both a key name and a number means the named
  // key. A code from 0 to 255 must still be found in the key table.
  if (!key && ParseWhole(word, code) && code >= 0 && code < 256) key = FindKey(static_cast<int>(code));
  if (!key) throw LineError{"unknown key " + Quoted(word)};
  return key->dik;
}

uint16_t PadButton(std::string_view word) {
  static constexpr struct {
    const char* name;
    uint16_t bit;
  } kButtons[] = {{"UP", PAD_DPAD_UP},     {"DOWN", PAD_DPAD_DOWN},          {"LEFT", PAD_DPAD_LEFT},
                  {"RIGHT", PAD_DPAD_RIGHT}, {"START", PAD_START},          {"BACK", PAD_BACK},
                  {"LTHUMB", PAD_LEFT_THUMB}, {"RTHUMB", PAD_RIGHT_THUMB},  {"LB", PAD_LEFT_SHOULDER},
                  {"RB", PAD_RIGHT_SHOULDER}, {"A", PAD_A}, {"B", PAD_B},   {"X", PAD_X}, {"Y", PAD_Y}};
  for (const auto& b : kButtons)
    if (EqualNoCase(word, b.name)) return b.bit;
  long long bit = 0;
  // Bit 12 gives 1 << 12, or 0x1000. Bits 10 and 11 are refused here, and so get the same error as
  // an unknown name.
  if (ParseWhole(word, bit) && bit >= 0 && bit < 16 && bit != 10 && bit != 11) return static_cast<uint16_t>(1u << bit);
  throw LineError{"unknown pad button " + Quoted(word)};
}

using Apply = std::function<void(os::WindowHandle)>;

Apply ReadKey(Words& w) {
  // The action and the key are read in separate statements because each Next call moves the
  // cursor, and the words must be taken in line order.
  bool down = DownOrUp(w);
  int dik = KeyCode(w.Next("key"));
  return [=](os::WindowHandle window) { SendKey(dik, down, window); };
}

Apply ReadMouse(Words& w) {
  // Holds the words by reference, so it may be used only while the line is being read. The
  // returned closures run long after the words are gone and capture plain numbers.
  auto count = [&w](std::string_view what) {
    return static_cast<int32_t>(Integer(w.Next(what), INT32_MIN, INT32_MAX, what));
  };
  size_t action = Choice(w.Next("mouse action"), {"move", "wheel", "down", "up"}, "mouse action");
  if (action == 0) {
    // Kept out of the MoveMouse call: the order in which arguments are evaluated is unspecified,
    // so dx and dy could be swapped.
    int32_t dx = count("dx");
    int32_t dy = count("dy");
    return [=](os::WindowHandle) { MoveMouse(dx, dy); };
  }
  if (action == 1) {
    int32_t dz = count("dz");
    return [=](os::WindowHandle) { TurnMouseWheel(dz); };
  }
  int button = static_cast<int>(Integer(w.Next("mouse button"), 0, kMouseButtons - 1, "the mouse button"));
  bool down = action == 2;
  return [=](os::WindowHandle) { SetMouseButton(button, down); };
}

Apply ReadPad(Words& w) {
  int pad = static_cast<int>(Integer(w.Next("pad number"), 0, kMaxPads - 1, "the pad number"));
  // The switch below uses the position in this list: connect is 0, down and up are 2 and 3 and
  // share a case, and thumbs, at 5, falls to default.
  size_t action =
      Choice(w.Next("pad action"), {"connect", "disconnect", "down", "up", "triggers", "thumbs"}, "pad action");
  switch (action) {
    case 0:
      return [=](os::WindowHandle window) { ConnectPad(pad, window); };
    case 1:
      return [=](os::WindowHandle window) { DisconnectPad(pad, window); };
    case 2:
    case 3: {
      uint16_t button = PadButton(w.Next("pad button"));
      bool down = action == 2;
      return [=](os::WindowHandle) { SetPadButton(pad, button, down); };
    }
    case 4: {
      auto left = static_cast<uint8_t>(Integer(w.Next("left trigger"), 0, 255, "the left trigger"));
      auto right = static_cast<uint8_t>(Integer(w.Next("right trigger"), 0, 255, "the right trigger"));
      return [=](os::WindowHandle) { SetPadTriggers(pad, left, right); };
    }
    default: {
      int16_t t[4];
      const char* names[4] = {"lx", "ly", "rx", "ry"};
      for (int i = 0; i < 4; ++i) t[i] = static_cast<int16_t>(Integer(w.Next(names[i]), -32768, 32767, names[i]));
      // Capturing by value copies the whole array, so the closure does not depend on this stack
      // frame.
      return [=](os::WindowHandle) { SetPadThumbs(pad, t[0], t[1], t[2], t[3]); };
    }
  }
}

Apply ReadController(Words& w) {
  int slot = static_cast<int>(Integer(w.Next("controller number"), 0, kMaxControllers - 1, "the controller number"));
  size_t action =
      Choice(w.Next("controller action"), {"attach", "detach", "axes", "down", "up"}, "controller action");
  switch (action) {
    case 0: {
      ControllerModel model;
      model.productName = w.Next("product name");
      model.vendorId = Hex16(w.Next("vendor id"), "the vendor id");
      model.productId = Hex16(w.Next("product id"), "the product id");
      // The flags take the rest of the line, in either order; repeating one changes nothing.
      while (!w.AtEnd()) {
        if (Choice(w.Next("flag"), {"slider", "xinput"}, "controller flag") == 0)
          model.slider = true;
        else
          model.xinput = true;
      }
      return [=](os::WindowHandle window) { AttachController(slot, model, window); };
    }
    case 1:
      return [=](os::WindowHandle window) { DetachController(slot, window); };
    case 2: {
      double p[5] = {};
      const char* names[5] = {"x", "y", "z", "rx", "slider"};
      for (int i = 0; i < 4; ++i) p[i] = Position(w.Next(names[i]), names[i]);
      // Without a fifth number the slider position stays at the 0 set above.
      if (!w.AtEnd()) p[4] = Position(w.Next(names[4]), names[4]);
      return [=](os::WindowHandle) { SetControllerAxes(slot, p[0], p[1], p[2], p[3], p[4]); };
    }
    default: {
      int button = static_cast<int>(Integer(w.Next("button"), 0, kControllerButtons - 1, "the button"));
      // Down is at 3 in the list of actions and up at 4; these are the two that reach default.
      bool down = action == 3;
      return [=](os::WindowHandle) { SetControllerButton(slot, button, down); };
    }
  }
}

}  // namespace

bool EventScript::Load(const std::string& path, std::vector<std::string>& errors) {
  std::error_code ec;
  std::ifstream file;
  // Directories are refused before opening, since some platforms let a stream open one. The error
  // code overload keeps a failed file query from throwing, so it ends in the error below.
  if (std::filesystem::is_regular_file(path, ec)) file.open(path, std::ios::binary);
  if (!file.is_open()) {
    *this = EventScript{};
    errors = {path + ": cannot read the file"};
    return false;
  }
  std::ostringstream text;
  text << file.rdbuf();
  return Parse(text.str(), path, errors);
}

bool EventScript::Parse(std::string_view text, std::string_view source, std::vector<std::string>& errors) {
  *this = EventScript{};
  errors.clear();
  std::vector<Event> events;
  double previous = 0;
  size_t lineNumber = 0;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A last line without a newline takes all the text that is left, while a final newline does
    // not produce an extra empty line.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // Counted before blank and comment lines are skipped, so error messages match the line numbers
    // in the file.
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    try {
      Words w(line);
      if (w.Empty()) continue;
      double time = Seconds(w.Next("time"));
      // Equal times are accepted, and such events are delivered in the order of their lines.
      if (time < previous) {
        std::ostringstream what;
        what << "the time " << time << " is before the previous event's " << previous;
        throw LineError{what.str()};
      }
      // Updated as soon as the time is accepted, even if the rest of the line turns out bad. After
      // a faulty line at 2, a line at 1 is reported as well.
      previous = time;
      // Must stay in the same order as the device names below, because the index of the name
      // selects the reader.
      static Apply (*const kReaders[])(Words&) = {ReadKey, ReadMouse, ReadPad, ReadController};
      size_t device = Choice(w.Next("device"), {"key", "mouse", "pad", "controller"},
                             "device (key, mouse, pad or controller)");
      Apply apply = kReaders[device](w);
      // Words left over after a complete event are an error; without this check they would be
      // dropped silently.
      w.End();
      events.push_back({time, std::move(apply)});
    } catch (const LineError& e) {
      errors.push_back(std::string(source) + ":" + std::to_string(lineNumber) + ": " + e.what);
    }
  }
  // The events are held in a local list until here, so a script with any bad line leaves this
  // object empty, as it was reset at the start.
  if (!errors.empty()) return false;
  events_ = std::move(events);
  start_ = (static_cast<double>(os::ClockMilliseconds()) / 1000.0);
  return true;
}

int EventScript::DeliverDueEvents(os::WindowHandle window) {
  // The time is taken once per call, so an event that falls due while others are being applied
  // waits for the next call.
  double now = (static_cast<double>(os::ClockMilliseconds()) / 1000.0) - start_;
  int delivered = 0;
  // Stopping at the first event not yet due is enough because Parse keeps the times in order. If
  // the script was read at 5000 ms and the clock shows 6500, now is 1.5, and events at 0.5 and 1.5
  // are applied while one at 2 waits.
  while (next_ < events_.size() && events_[next_].time <= now) {
    events_[next_++].apply(window);
    ++delivered;
  }
  return delivered;
}

}  // namespace input
