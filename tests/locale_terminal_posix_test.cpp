// The program at a terminal in locales of several character sets: what the terminal receives of
// an answer. The C1 controls are shown as the locale writes them, so an 8-bit terminal never
// reads a byte 0x9B as CSI, and the locale's letters stay.

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "server/stand_in_server.h"

namespace {

using standin::Reply;
using standin::StandInServer;

// Locales of character sets other than UTF-8, made for this run alone (Debian installs none).
class LocaleTerminalTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    char folder[] = "/tmp/merivault-locales-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    locales = folder;
    for (const char* made :
         {"-i en_US -f ISO-8859-1 en_US.ISO-8859-1", "-i ja_JP -f EUC-JP ja_JP.EUC-JP",
          "-i ru_RU -f KOI8-R ru_RU.KOI8-R", "-i ru_RU -f CP1251 ru_RU.CP1251"}) {
      std::string name = made;
      name = name.substr(name.rfind(' ') + 1);
      const std::string command = "localedef " +
                                  std::string(made, std::strlen(made) - name.size()) + locales +
                                  "/" + name + " >/dev/null 2>&1";
      ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    // The same ISO 8859-1 locale under names that sort next to C and POSIX.
    for (const char* alias : neighbours) {
      ASSERT_EQ(symlink("en_US.ISO-8859-1", (locales + "/" + alias).c_str()), 0) << alias;
    }
  }
  static void TearDownTestSuite() { std::system(("rm -rf '" + locales + "'").c_str()); }
  static std::string locales;
  static constexpr const char* neighbours[] = {"B", "D", "POSIW", "POSIY"};
};
std::string LocaleTerminalTest::locales;

// What the terminal receives from the program in locale `lang` ("" for none) when it types one
// command, gets `answer`, and ends with an empty line; its input comes from a pipe, so that no
// line editor draws.
std::string AtTerminal(const std::string& lang, const std::string& locales) {
  const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
  if (terminal < 0 || grantpt(terminal) != 0 || unlockpt(terminal) != 0) {
    return "no terminal";
  }
  const int side = open(ptsname(terminal), O_RDWR | O_NOCTTY);
  termios settings{};
  tcgetattr(side, &settings);
  // The bytes as the program wrote them, without the terminal's CR before each line feed.
  cfmakeraw(&settings);
  tcsetattr(side, TCSANOW, &settings);
  int input[2];
  if (side < 0 || pipe(input) != 0) {
    return "no pipe";
  }
  const pid_t child = fork();
  if (child == 0) {
    dup2(input[0], STDIN_FILENO);
    dup2(side, STDOUT_FILENO);
    close(input[0]);
    close(input[1]);
    close(side);
    close(terminal);
    unsetenv("LC_ALL");
    unsetenv("LC_CTYPE");
    setenv("LOCPATH", locales.c_str(), 1);
    if (lang.empty()) {
      unsetenv("LANG");
    } else {
      setenv("LANG", lang.c_str(), 1);
    }
    execl(MERIVAULT_CONSOLE_PATH, MERIVAULT_CONSOLE_PATH, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(side);
  close(input[0]);
  const char typed[] = "one\n\n";
  const bool written = write(input[1], typed, sizeof typed - 1) == sizeof typed - 1;
  close(input[1]);
  std::string received;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  char buffer[4096];
  while (written && std::chrono::steady_clock::now() < end) {
    pollfd ready{terminal, POLLIN, 0};
    if (poll(&ready, 1, 100) <= 0) {
      continue;
    }
    const ssize_t n = read(terminal, buffer, sizeof buffer);
    // The terminal's far side ends, with EIO, once the program has closed it.
    if (n <= 0) {
      break;
    }
    received.append(buffer, static_cast<std::size_t>(n));
  }
  close(terminal);
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? received
                                                       : "exit " + std::to_string(status);
}

// That the terminal receives `shown` of `answer` in locale `lang`.
void Check(const std::string& lang, const std::string& answer, const std::string& shown,
           const std::string& locales) {
  StandInServer server([answer](const std::string&, int) { return Reply{{0, answer, false}}; });
  ASSERT_TRUE(server.Start());
  EXPECT_EQ(AtTerminal(lang, locales), "Merivault: " + shown + "\nMerivault: \n");
  server.Stop();
}

TEST_F(LocaleTerminalTest, AnswersAreShownAsTheLocaleWritesItsControls) {
  struct Case {
    const char* lang;
    std::string answer;
    std::string shown;
  };
  // Every byte of the C1 range, its ends among them, and how an ISO 8859 locale shows each.
  std::string range;
  std::string rangeShown;
  for (unsigned code = 0x80; code <= 0x9F; ++code) {
    range += static_cast<char>(code);
    rangeShown += "M-^";
    rangeShown += static_cast<char>(code - 0x80 + '@');
  }
  const Case cases[] = {
      // ISO 8859-1: every byte 0x80 to 0x9F is a C1 control; the letters above stay.
      {"en_US.ISO-8859-1", range, rangeShown},
      {"en_US.ISO-8859-1",
       "\x9b"
       "6n caf\xe9 \x85\x90q\x9c",
       "M-^[6n caf\xe9 M-^EM-^PqM-^\\"},
      // EUC-JP: 0x8E and 0x8F begin characters (half-width katakana, JIS X 0212).
      {"ja_JP.EUC-JP",
       "\x8e\xb1\x8f\xb0\xa1 \x9b"
       "6n",
       "\x8e\xb1\x8f\xb0\xa1 M-^[6n"},
      // KOI8-R and Windows 1251: the bytes 0x80 to 0x9F are letters and signs, kept.
      {"ru_RU.KOI8-R", range, range},
      {"ru_RU.CP1251", range, range},
      // UTF-8, and no locale at all, as a UTF-8 terminal: C1 controls are two bytes each.
      {"C.UTF-8",
       "\xc2\x9b"
       "6n caf\xc3\xa9 \x9b",
       "M-^[6n caf\xc3\xa9 \x9b"},
      {"",
       "\xc2\x9b"
       "6n",
       "M-^[6n"},
      {"C",
       "\xc2\x9b"
       "6n",
       "M-^[6n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lang);
    Check(c.lang, c.answer, c.shown, locales);
  }
  // Only C and POSIX themselves are taken for UTF-8: a locale of another name is read by its
  // character set.
  for (const char* lang : neighbours) {
    SCOPED_TRACE(lang);
    Check(lang,
          "\x9b"
          "6n caf\xe9",
          "M-^[6n caf\xe9", locales);
  }
}

}  // namespace
