// Every test of this binary runs commands through the application frame's
// command table, as the program does from the top of WinMain.
#include <gtest/gtest.h>

#include "engine/frame/console_commands.h"

namespace {

class CommandTableEnvironment : public testing::Environment {
 public:
  void SetUp() override { InstallConsoleCommands(); }
};

[[maybe_unused]] testing::Environment* const kCommandTable =
    testing::AddGlobalTestEnvironment(new CommandTableEnvironment);

}  // namespace
