/*
 * Tests two readers of desktop entry files. DesktopEntryValue takes a key only from the [Desktop
 * Entry] group, and unescapes its value. ExpandDesktopExec splits an Exec line into an argument
 * list, fills in or drops the field codes, and refuses malformed lines.
 */
#include "engine/desktop_entry.h"

#include <gtest/gtest.h>

namespace kestrin {
namespace {

TEST(DesktopEntry, ValueOfTheDesktopEntryGroupOnly) {
  const std::string file =
      "# Exec=comment\n[Desktop Action new]\nExec=editor --new\n[Desktop Entry]\nName=Editor\n"
      "Exec[de]=falsch\nExec = editor\\s--flag \\\\x %U\r\nTryExec=editor\n[Other]\nExec=other\n";
  EXPECT_EQ(DesktopEntryValue(file, "Exec"), "editor --flag \\x %U");
  EXPECT_EQ(DesktopEntryValue(file, "Name"), "Editor");
  EXPECT_FALSE(DesktopEntryValue(file, "Icon").has_value());
  // A file without a [Desktop Entry] group has no value for any key.
  EXPECT_FALSE(DesktopEntryValue("[Other]\nExec=x\n", "Exec").has_value());
}

TEST(DesktopEntry, ExecBecomesAnArgumentListWithTheFieldCodesReplaced) {
  // A file name that a shell would act on stays one harmless argument.
  const std::string file = "/home/u/rec $(reboot); rm -rf ~ `x`.dat";
  const DesktopExecFields fields{file, "Text Editor", "accessories-text-editor", "/usr/share/applications/e.desktop"};
  struct Case {
    const char* exec;
    std::vector<std::string> args;
  };
  // A line with no file code, like mousepad, still gets the file as its last argument. %d, %D, %n,
  // %N, %v and %m are dropped, and %% gives one percent sign.
  const std::vector<Case> cases = {
      {"gedit %U", {"gedit", file}},
      {"kate -b %U", {"kate", "-b", file}},
      {"mousepad", {"mousepad", file}},
      {"\"/opt/My Editor/bin/ed\" --name=%c %f", {"/opt/My Editor/bin/ed", "--name=Text Editor", file}},
      {"ed %i %k --file=%f", {"ed", "--icon", "accessories-text-editor", "/usr/share/applications/e.desktop",
                              "--file=" + file}},
      {"ed %d %D %n %N %v %m 100%% %F", {"ed", "100%", file}},
      {"sh -c \"echo \\\"\\$HOME\\\" \\\\ \\`x\\`\" %u", {"sh", "-c", "echo \"$HOME\" \\ `x`", file}},
      {"  ed  \"\"  %f  ", {"ed", "", file}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.exec);
    const auto args = ExpandDesktopExec(c.exec, fields);
    ASSERT_TRUE(args.has_value());
    EXPECT_EQ(*args, c.args);
  }
  DesktopExecFields noIcon = fields;
  // With no icon, %i gives neither --icon nor an empty name.
  noIcon.icon.clear();
  EXPECT_EQ(ExpandDesktopExec("ed %i %f", noIcon), (std::vector<std::string>{"ed", file}));
  // An empty or blank line, an unknown code, a lone %, an open quote, or a line left with no
  // program after the codes are dropped (%d) all give no list.
  for (const char* bad : {"", "   ", "ed %x %f", "ed %", "\"ed %f", "%d"}) {
    EXPECT_FALSE(ExpandDesktopExec(bad, fields).has_value()) << bad;
  }
}

}  // namespace
}  // namespace kestrin
