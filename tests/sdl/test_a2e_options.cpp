// Command line: the iPod front end's disk options in order, the desktop's
// own options, and one clear message for anything wrong.
#include <gtest/gtest.h>

#include <vector>

#include "a2e_options.h"

using namespace a2e;

namespace {

// Tests pass only the options: args is a copy, so "a2e" can go in front as argv[0], and {} becomes
// an argc of 1. No null pointer follows the last argument, so the parser must stop at the count.
bool parse(std::vector<const char *> args, Options &o, std::string &err) {
  args.insert(args.begin(), "a2e");
  return parse_options(static_cast<int>(args.size()), args.data(), o, err);
}

TEST(Options, DiskOptionsKeepTheirOrder) {
  Options o;
  std::string err;
  ASSERT_TRUE(parse({"-d1po", "-d1", "x.po", "-d1do", "-h2", "hd.img", "-s1", "ser", "-d2n"}, o, err))
      << err;
  // Nine arguments make six entries: -d1, -h2 and -s1 each take the next argument as their file,
  // while -d1po, -d1do and -d2n stand alone.
  ASSERT_EQ(o.media.size(), 6u);
  EXPECT_EQ(o.media[0].kind, MediaOption::order);
  EXPECT_EQ(o.media[0].layout, 1);
  EXPECT_EQ(o.media[1].kind, MediaOption::floppy);
  EXPECT_EQ(o.media[1].file, "x.po");
  EXPECT_EQ(o.media[2].layout, 0);
  EXPECT_EQ(o.media[3].kind, MediaOption::hard);
  // Indexes count from 0, so -h2 gives 1, as -d2n does below.
  EXPECT_EQ(o.media[3].index, 1);
  EXPECT_EQ(o.media[4].kind, MediaOption::serial);
  EXPECT_EQ(o.media[4].file, "ser");
  EXPECT_EQ(o.media[5].kind, MediaOption::order);
  EXPECT_EQ(o.media[5].index, 1);
  EXPECT_EQ(o.media[5].layout, 2);
}

TEST(Options, DesktopOptions) {
  Options o;
  std::string err;
  ASSERT_TRUE(parse({"--rom-dir", "/r", "--speed", "0", "--palette", "6", "--mute", "--read-only",
                     "--mouse-joystick", "--scale", "3"},
                    o, err))
      << err;
  EXPECT_EQ(o.rom_dir, "/r");
  // Zero is a valid speed, not an error: the Pacer takes it as unlimited.
  EXPECT_EQ(o.speed, 0.0);
  EXPECT_EQ(o.palette, 6);
  EXPECT_EQ(o.scale, 3);
  EXPECT_TRUE(o.mute && o.read_only && o.mouse_joystick);
  // A fresh Options shows the defaults, as o already holds the values parsed above.
  Options d;
  ASSERT_TRUE(parse({}, d, err));
  EXPECT_EQ(d.speed, 1.0);
  EXPECT_EQ(d.scale, 2);
  EXPECT_FALSE(d.mute);
}

TEST(Options, TypedKeysTakeEscapes) {
  Options o;
  std::string err;
  ASSERT_TRUE(parse({"--type", "300G\\rA\\nB\\tC\\\\D"}, o, err)) << err;
  // Both \r and \n become Return (0x0D), and the doubled backslash becomes a single one.
  EXPECT_EQ(o.type, "300G\rA\rB\tC\\D");
  ASSERT_TRUE(parse({"--type", "\\e\\x41"}, o, err)) << err;
  // The second parse into the same o replaces the earlier text. The literal is split because
  // "\x1BA" would read as one hex escape.
  EXPECT_EQ(o.type, "\x1B" "A");
  // Changed on purpose: the escapes mean what they mean in a2run, so an
  // unknown escape or a '\' at the end is an error, not the character.
  Options bad;
  EXPECT_FALSE(parse({"--type", "\\q"}, bad, err));
  EXPECT_NE(err.find("unknown escape"), std::string::npos) << err;
  EXPECT_FALSE(parse({"--type", "D\\"}, bad, err));
  EXPECT_NE(err.find("at the end"), std::string::npos) << err;
}

TEST(Options, ProblemsAreNamed) {
  // The string in says must appear in the message: usually the option, but for a bad speed the
  // value itself.
  struct Case {
    std::vector<const char *> args;
    const char *says;
  } cases[] = {
      {{"-d1"}, "-d1"},
      {{"--rom-dir"}, "--rom-dir"},
      {{"--palette", "7"}, "--palette"},
      {{"--palette", "1.5"}, "--palette"},
      {{"--speed", "fast"}, "fast"},
      {{"--speed"}, "--speed"},
      {{"--type"}, "--type"},
      {{"--type-after", "-1"}, "--type-after"},
      {{"--bogus"}, "--bogus"},
      {{"disk.dsk"}, "disk.dsk"},
  };
  for (const Case &c : cases) {
    Options o;
    std::string err;
    EXPECT_FALSE(parse(c.args, o, err)) << c.says;
    EXPECT_NE(err.find(c.says), std::string::npos) << err;
  }
}

}  // namespace
