// Answers at a Windows console, as the console is asked to show them: seen through the import
// table, with the console's calls replaced; and answers to a pipe or a file, as they arrive.

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "console/output.h"
#include "server/stand_in_server.h"
#include "tests/child.h"
#include "tests/import_replaced_win32.h"
#include "tests/random_cases.h"
#include "tests/shown_check.h"

// The slots of this program's import table that its calls of these functions go through.
extern "C" BOOL(WINAPI* __imp_GetConsoleMode)(HANDLE, LPDWORD);
extern "C" BOOL(WINAPI* __imp_SetConsoleMode)(HANDLE, DWORD);
extern "C" BOOL(WINAPI* __imp_SetConsoleCtrlHandler)(PHANDLER_ROUTINE, BOOL);
extern "C" BOOL(WINAPI* __imp_WriteConsoleW)(HANDLE, const void*, DWORD, LPDWORD, LPVOID);
extern "C" UINT(WINAPI* __imp_GetConsoleOutputCP)();
extern "C" int(__cdecl* __imp__write)(int, const void*, unsigned);
extern "C" int(WINAPI* __imp_MultiByteToWideChar)(UINT, DWORD, LPCCH, int, LPWSTR, int);

namespace {

using standin::Reply;
using standin::StandInServer;

// A console as the program sees it: its mode, whether it takes ENABLE_VIRTUAL_TERMINAL_PROCESSING,
// its output code page; and, in order, what the program asked of it.
struct FakeConsole {
  DWORD mode = ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT;
  bool takesColours = true;
  UINT codePage = 65001;
  PHANDLER_ROUTINE handler = nullptr;
  std::vector<std::string> calls;
  std::vector<std::wstring> writes;
  // Run inside each write, before the console is taken to have shown it.
  std::function<void()> duringWrite;
};
FakeConsole* fake = nullptr;

BOOL WINAPI FakeGetMode(HANDLE, LPDWORD mode) {
  *mode = fake->mode;
  return TRUE;
}

BOOL WINAPI FakeSetMode(HANDLE, DWORD mode) {
  fake->calls.push_back("mode " + std::to_string(mode));
  if (!fake->takesColours && (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  fake->mode = mode;
  return TRUE;
}

BOOL WINAPI FakeSetHandler(PHANDLER_ROUTINE handler, BOOL add) {
  fake->calls.push_back(add ? "handler" : "handler removed");
  fake->handler = add ? handler : nullptr;
  return TRUE;
}

BOOL WINAPI FakeWrite(HANDLE, const void* units, DWORD length, LPDWORD written, LPVOID) {
  if (fake->duringWrite) {
    fake->duringWrite();
  }
  fake->calls.emplace_back("write");
  fake->writes.emplace_back(static_cast<const wchar_t*>(units), length);
  *written = length;
  return TRUE;
}

UINT WINAPI FakeCodePage() { return fake->codePage; }

const auto systemConversion = __imp_MultiByteToWideChar;

// The system's conversion, held to the flags its documentation allows each code page, as
// Windows holds it (Wine takes any): none but MB_ERR_INVALID_CHARS for UTF-8 and GB18030, none
// at all for the ISO 2022 and ISCII ones, UTF-7 and Symbol.
int WINAPI FakeConversion(UINT codePage, DWORD flags, LPCCH bytes, int size, LPWSTR units,
                          int capacity) {
  const bool noFlags = (codePage >= 50220 && codePage <= 50229) ||
                       (codePage >= 57002 && codePage <= 57011) || codePage == CP_UTF7 ||
                       codePage == 42;
  const bool utf = codePage == CP_UTF8 || codePage == 54936;
  if ((noFlags && flags != 0) ||
      (utf && (flags & ~static_cast<DWORD>(MB_ERR_INVALID_CHARS)) != 0)) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  return systemConversion(codePage, flags, bytes, size, units, capacity);
}

// The console faked for as long as it lives.
class ConsoleFaked {
 public:
  explicit ConsoleFaked(FakeConsole& console)
      : getMode_(__imp_GetConsoleMode, FakeGetMode),
        setMode_(__imp_SetConsoleMode, FakeSetMode),
        handler_(__imp_SetConsoleCtrlHandler, FakeSetHandler),
        write_(__imp_WriteConsoleW, FakeWrite),
        codePage_(__imp_GetConsoleOutputCP, FakeCodePage),
        conversion_(__imp_MultiByteToWideChar, FakeConversion) {
    fake = &console;
  }
  ~ConsoleFaked() { fake = nullptr; }
  ConsoleFaked(const ConsoleFaked&) = delete;
  ConsoleFaked& operator=(const ConsoleFaked&) = delete;

 private:
  ImportReplaced<decltype(__imp_GetConsoleMode)> getMode_;
  ImportReplaced<decltype(__imp_SetConsoleMode)> setMode_;
  ImportReplaced<decltype(__imp_SetConsoleCtrlHandler)> handler_;
  ImportReplaced<decltype(__imp_WriteConsoleW)> write_;
  ImportReplaced<decltype(__imp_GetConsoleOutputCP)> codePage_;
  ImportReplaced<decltype(__imp_MultiByteToWideChar)> conversion_;
};

const DWORD found = ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT;
const std::string foundMode = "mode " + std::to_string(found);
const std::string coloursMode =
    "mode " + std::to_string(found | ENABLE_VIRTUAL_TERMINAL_PROCESSING);

bool Answer(std::string answer) {
  Failure failure;
  return OutputAnswer(&answer[0], failure);
}

// The console interprets colours from before the first answer until the program ends, and then
// has the mode it had, which is the shell's: so colours work, and end with each answer.
TEST(OutputWin32Test, TheConsoleTakesColoursForTheRunAndGetsItsModeBack) {
  FakeConsole console;
  const ConsoleFaked faked(console);
  OutputAnswersBegin(EndsFind());
  ASSERT_TRUE(Answer("\033[8m hidden"));
  ASSERT_TRUE(Answer("\033[38:2::255:0:0mred\033[6n"));
  OutputEnd();
  EXPECT_EQ(console.calls,
            (std::vector<std::string>{"handler", coloursMode, "write", "write", foundMode}));
  EXPECT_EQ(console.mode, found);
  EXPECT_EQ(console.writes, (std::vector<std::wstring>{L"\x1b[8m hidden\x1b[m\r\n",
                                                       L"\x1b[38:2::255:0:0mred^[[6n\x1b[m\r\n"}));
}

// Ctrl+C and Ctrl+Break end the program through the system's handler, which comes after the
// program's: by then the console has its mode back.
TEST(OutputWin32Test, CtrlCAndCtrlBreakGiveTheModeBackAndEndTheProgramAsBefore) {
  for (const DWORD event : {CTRL_C_EVENT, CTRL_BREAK_EVENT, CTRL_CLOSE_EVENT}) {
    SCOPED_TRACE(event);
    FakeConsole console;
    const ConsoleFaked faked(console);
    OutputAnswersBegin(EndsFind());
    ASSERT_NE(console.handler, nullptr);
    ASSERT_TRUE(Answer("\033[31mred"));
    EXPECT_FALSE(console.handler(event)) << "the system's handler must still end the program";
    EXPECT_EQ(console.mode, found);
    EXPECT_EQ(console.calls.back(), foundMode);
  }
}

// The console's handler runs on a thread of its own, here a second thread standing in for it.
// Once it has put the mode back, nothing more reaches the console, whose colours would show as
// text: neither the answer being written as it comes, which it waits for, nor any after it.
TEST(OutputWin32Test, NothingReachesTheConsoleOnceItsModeIsPutBack) {
  FakeConsole console;
  const ConsoleFaked faked(console);
  OutputAnswersBegin(EndsFind());
  ASSERT_NE(console.handler, nullptr);
  std::future<BOOL> handled;
  console.duringWrite = [&console, &handled] {
    console.duringWrite = nullptr;
    handled = std::async(std::launch::async, console.handler, CTRL_C_EVENT);
    // Time for a handler that does not wait for the write to end its work meanwhile.
    handled.wait_for(std::chrono::milliseconds(500));
  };
  ASSERT_TRUE(Answer("\033[31mred"));
  EXPECT_FALSE(handled.get()) << "the system's handler must still end the program";
  EXPECT_TRUE(Answer("\033[32mgreen")) << "the program is ending, not failing";
  EXPECT_TRUE(OutputText("Merivault: "));
  OutputEnd();
  EXPECT_EQ(console.calls, (std::vector<std::string>{"handler", coloursMode, "write", foundMode}));
  EXPECT_EQ(console.writes, (std::vector<std::wstring>{L"\x1b[31mred\x1b[m\r\n"}));
}

// An older console takes no colours: they are left out, never shown as text, and the mode is
// left as it was.
TEST(OutputWin32Test, AConsoleThatRefusesColoursShowsNone) {
  FakeConsole console;
  console.takesColours = false;
  const ConsoleFaked faked(console);
  OutputAnswersBegin(EndsFind());
  ASSERT_TRUE(Answer("\033[1;31mred\033[m ok \033[4:3mx\033[6n"));
  OutputEnd();
  EXPECT_EQ(console.writes, (std::vector<std::wstring>{L"red ok x^[[6n\r\n"}));
  EXPECT_EQ(console.mode, found);
  EXPECT_EQ(console.calls, (std::vector<std::string>{"handler", coloursMode, "write", foundMode}));
}

// What reaches the console in code pages whose bytes 0x80 to 0x9F convert to C1 controls, and
// in one that cuts a character after its lead byte.
TEST(OutputWin32Test, AnswersAreShownAfterTheirConversion) {
  struct Case {
    const char* name;
    UINT codePage;
    std::string answer;
    std::wstring written;
  };
  const std::string xs(1022, 'x');
  const Case cases[] = {
      {"1252's bytes that are C1 controls", 1252, "a\x81\x8d\x8f\x90\x9d\x80",
       L"aM-^AM-^MM-^OM-^PM-^]\u20ac\r\n"},
      {"874's CSI", 874,
       "\x9b"
       "6n",
       L"M-^[6n\r\n"},
      {"1250's", 1250, "\x81\x83\x88\x90\x98", L"M-^AM-^CM-^HM-^PM-^X\r\n"},
      {"a cut lead byte of 932 keeps the line end", 932, xs + "\x93",
       std::wstring(1022, L'x') + L"\u30fb\r\n"},
      {"932's letters", 932, "\x93\xfa\x96\x7b", L"\u65e5\u672c\r\n"},
      {"an empty answer", 932, "", L"\r\n"},
      {"line feeds as CR LF, the answer's CR LF as it is", 65001, "a\nb\r\nc\n\n",
       L"a\r\nb\r\nc\r\n\r\n\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeConsole console;
    console.codePage = c.codePage;
    const ConsoleFaked faked(console);
    OutputAnswersBegin(EndsFind());
    ASSERT_TRUE(Answer(c.answer));
    ASSERT_EQ(console.writes.size(), 1u);
    // The character that stands for a cut one is the code page's own; what counts is that it
    // is one character, and the line end follows it.
    if (c.codePage == 932 && c.answer.size() == 1023) {
      ASSERT_EQ(console.writes[0].size(), 1022u + 1 + 2);
      EXPECT_EQ(console.writes[0].substr(0, 1022), std::wstring(1022, L'x'));
      EXPECT_EQ(console.writes[0].substr(1023), L"\r\n");
    } else {
      EXPECT_EQ(console.writes[0], c.written);
    }
  }
}

// Whatever follows the program at a console, the shell's prompt, begins on a line of its own: the
// line that a prompt left open is ended, and none is added after a line end or an answer.
TEST(OutputWin32Test, WhatFollowsTheProgramAtAConsoleBeginsOnALineOfItsOwn) {
  struct Case {
    const char* name;
    std::vector<std::string> texts;  // written in turn; those after "answer:" as answers
    bool lineEnded;
  };
  const Case cases[] = {
      {"a prompt", {"Merivault: "}, true},
      {"a prompt after an answer", {"Merivault: ", "answer:echo: a", "Merivault: "}, true},
      {"an answer", {"Merivault: ", "answer:echo: a"}, false},
      {"a line feed alone", {"Merivault: ", "\n"}, false},
      {"a line and its line feed", {"Merivault: typed\n"}, false},
      {"an answer and a line after it", {"answer:echo: a", "typed\n"}, false},
  };
  const std::string answer = "answer:";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeConsole console;
    const ConsoleFaked faked(console);
    OutputAnswersBegin(EndsFind());
    for (const std::string& text : c.texts) {
      ASSERT_TRUE(text.rfind(answer, 0) == 0 ? Answer(text.substr(answer.size()))
                                             : OutputText(text.c_str()));
    }
    const std::size_t before = console.writes.size();
    Failure failure;
    ASSERT_TRUE(OutputEndLine(failure));
    OutputEnd();
    EXPECT_EQ(std::vector<std::wstring>(console.writes.begin() + before, console.writes.end()),
              c.lineEnded ? std::vector<std::wstring>{L"\r\n"} : std::vector<std::wstring>{});
  }
}

// Standard output that is a pipe or a file, as the C runtime's write answers for it in turn;
// after the results given, it takes all it is given, or at most `most` bytes a call if set.
struct FakeFile {
  std::vector<std::pair<int, int>> results;  // what a write returns, and errno after a failure
  std::size_t next = 0;
  std::string received;
  unsigned most = 0;
};
FakeFile* fakeFile = nullptr;

int __cdecl FakeFileWrite(int, const void* bytes, unsigned size) {
  int result = static_cast<int>(size);
  if (fakeFile->next < fakeFile->results.size()) {
    const std::pair<int, int> given = fakeFile->results[fakeFile->next++];
    if (given.first < 0) {
      errno = given.second;
      return given.first;
    }
    result = std::min(given.first, result);
  } else if (fakeFile->most > 0) {
    result = std::min(static_cast<int>(fakeFile->most), result);
  }
  fakeFile->received.append(static_cast<const char*>(bytes), static_cast<std::size_t>(result));
  return result;
}

BOOL WINAPI NoConsoleMode(HANDLE, LPDWORD) {
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}

// A write that takes nothing, as a pipe in PIPE_NOWAIT mode can report and a device may, is a
// failure, never a wait without end for room, even where errno still holds an interrupted
// write's EINTR; an interrupted write is made again, and a short one goes on with the rest.
TEST(OutputWin32Test, APipeOrFileThatTakesNothingIsAFailure) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> results;
    bool written;
    std::string received;
  };
  const std::string prompt = "Merivault: ";
  const Case cases[] = {
      {"nothing taken", {{0, 0}}, false, ""},
      {"nothing taken after an interrupted write", {{-1, EINTR}, {0, 0}}, false, ""},
      {"nothing taken after a part", {{4, 0}, {0, 0}}, false, "Meri"},
      {"a failure", {{-1, EIO}}, false, ""},
      {"an interrupted write", {{-1, EINTR}, {-1, EINTR}}, true, prompt},
      {"a part at a time", {{4, 0}, {1, 0}, {-1, EINTR}, {2, 0}}, true, prompt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFile file;
    file.results = c.results;
    fakeFile = &file;
    {
      const ImportReplaced<decltype(__imp_GetConsoleMode)> noConsole(__imp_GetConsoleMode,
                                                                     NoConsoleMode);
      const ImportReplaced<decltype(__imp__write)> write(__imp__write, FakeFileWrite);
      OutputAnswersBegin(EndsFind());
      EXPECT_EQ(OutputText(prompt.c_str()), c.written);
    }
    fakeFile = nullptr;
    EXPECT_EQ(file.received, c.received);
  }
  // The test's own output is in text mode again.
  _setmode(1, _O_TEXT);
}

// A pipe or a file that takes a few bytes a call, at every size from one byte up to the longest
// write (an answer with its line end): it gets every byte that it gets when it takes all at
// once, in order, each time.
TEST(OutputWin32Test, APipeOrFileTakingAFewBytesAtATimeGetsEveryByte) {
  const std::string prompt = "Merivault: ";
  const std::string answer = "an answer\nof two lines";
  const auto written = [&](unsigned most) {
    FakeFile file;
    file.most = most;
    fakeFile = &file;
    {
      const ImportReplaced<decltype(__imp_GetConsoleMode)> noConsole(__imp_GetConsoleMode,
                                                                     NoConsoleMode);
      const ImportReplaced<decltype(__imp__write)> write(__imp__write, FakeFileWrite);
      OutputAnswersBegin(EndsFind());
      std::string copy = answer;
      EXPECT_TRUE(OutputText(prompt.c_str()));
      Failure failure;
      EXPECT_TRUE(OutputAnswer(&copy[0], failure));
      EXPECT_TRUE(OutputText(prompt.c_str()));
    }
    fakeFile = nullptr;
    return file.received;
  };
  const std::string whole = written(0);
  ASSERT_GT(whole.size(), prompt.size() * 2 + answer.size());
  for (unsigned most = 1; most <= whole.size() - prompt.size() * 2; ++most) {
    SCOPED_TRACE("each write taking at most " + std::to_string(most) + " bytes");
    EXPECT_EQ(written(most), whole);
  }
  _setmode(1, _O_TEXT);
}

// Text of any length up to the most that one write takes reaches the console in one write, each
// line feed made CR LF: a text of line feeds alone is twice as long made.
TEST(OutputWin32Test, TextOfAnyLengthReachesTheConsoleWholeWithItsLineEnds) {
  for (const int length : {1, 2, outputWriteMost / 2 - 1, outputWriteMost / 2,
                           outputWriteMost / 2 + 1, outputWriteMost - 1, outputWriteMost}) {
    for (const char* pattern : {"\n", "a", "a\n", "\r\n"}) {
      std::string text;
      while (static_cast<int>(text.size()) < length) {
        text += pattern;
      }
      text.resize(static_cast<std::size_t>(length));
      SCOPED_TRACE(std::to_string(length) + " bytes of " + (pattern[0] == 'a' ? "" : "CR ") +
                   std::to_string(std::strlen(pattern)));
      std::wstring made;
      for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) {
          made += L'\r';
        }
        made += static_cast<wchar_t>(text[i]);
      }
      FakeConsole console;
      const ConsoleFaked faked(console);
      OutputAnswersBegin(EndsFind());
      EXPECT_TRUE(OutputText(text.c_str()));
      OutputEnd();
      EXPECT_EQ(console.writes, std::vector<std::wstring>{made});
    }
  }
}

// The output set up again, in one run, for another end: each time it writes to the end that it
// was set up for, with that end's form, and puts back only the mode that it set itself.
TEST(OutputWin32Test, EachSettingUpWritesWhereItsEndsAreAndPutsBackOnlyItsOwn) {
  enum class End { Colours, NoColours, Pipe };
  const std::vector<End> turns = {End::Colours, End::Pipe,   End::NoColours, End::Colours,
                                  End::Colours, End::Pipe,   End::Pipe,      End::NoColours,
                                  End::Pipe,    End::Colours};
  for (std::size_t turn = 0; turn < turns.size(); ++turn) {
    SCOPED_TRACE("setting up " + std::to_string(turn + 1));
    const End end = turns[turn];
    FakeConsole console;
    console.takesColours = end == End::Colours;
    const ConsoleFaked faked(console);
    FakeFile file;
    fakeFile = &file;
    {
      const ImportReplaced<decltype(__imp__write)> write(__imp__write, FakeFileWrite);
      std::unique_ptr<ImportReplaced<decltype(__imp_GetConsoleMode)>> noConsole;
      if (end == End::Pipe) {
        noConsole = std::make_unique<ImportReplaced<decltype(__imp_GetConsoleMode)>>(
            __imp_GetConsoleMode, NoConsoleMode);
      }
      OutputAnswersBegin(EndsFind());
      // No line is open yet, whatever the turn before left open.
      Failure failure;
      ASSERT_TRUE(OutputEndLine(failure));
      ASSERT_TRUE(OutputText("Merivault: "));
      ASSERT_TRUE(Answer("\033[31mred\n"));
      ASSERT_TRUE(OutputText("Merivault: "));
      OutputEnd();
    }
    fakeFile = nullptr;
    if (end == End::Pipe) {
      EXPECT_EQ(file.received, "Merivault: \033[31mred\r\n\r\nMerivault: ");
      EXPECT_EQ(console.calls, std::vector<std::string>{});
      EXPECT_EQ(console.writes, std::vector<std::wstring>{});
    } else {
      EXPECT_EQ(file.received, "");
      const std::wstring red = end == End::Colours ? L"\x1b[31mred\r\n\x1b[m\r\n" : L"red\r\n\r\n";
      EXPECT_EQ(console.writes, (std::vector<std::wstring>{L"Merivault: ", red, L"Merivault: "}));
      EXPECT_EQ(console.calls, (std::vector<std::string>{"handler", coloursMode, "write", "write",
                                                         "write", foundMode}));
      EXPECT_EQ(console.mode, found);
    }
  }
  _setmode(1, _O_TEXT);
}

// The code pages that MultiByteToWideChar converts, of those the system has.
std::vector<UINT> codePages;
BOOL CALLBACK AddCodePage(LPWSTR name) {
  const UINT codePage = static_cast<UINT>(std::wcstoul(name, nullptr, 10));
  wchar_t unit = 0;
  if (MultiByteToWideChar(codePage, 0, "a", 1, &unit, 1) == 1) {
    codePages.push_back(codePage);
  }
  return TRUE;
}

// Whatever an answer holds, in every code page the system has, the console is given it in one
// write that holds no control but tab, line feed, CR before line feed and whole colour
// sequences, reset at the end when there are any, and then its CR LF.
TEST(OutputWin32Test, WhateverAnAnswerHoldsTheConsoleIsGivenNoControlInAnyCodePage) {
  codePages.clear();
  ASSERT_TRUE(EnumSystemCodePagesW(AddCodePage, CP_INSTALLED));
  // Wine lists only the code pages of its tables, not UTF-8.
  if (std::find(codePages.begin(), codePages.end(), CP_UTF8) == codePages.end()) {
    codePages.push_back(CP_UTF8);
  }
  for (const UINT named :
       {437u,  850u,  874u,  932u,  936u,  949u,   950u,   1250u,  1251u,  1252u, 1253u,
        1254u, 1255u, 1256u, 1257u, 1258u, 28591u, 28592u, 28595u, 28605u, 65001u}) {
    EXPECT_NE(std::find(codePages.begin(), codePages.end(), named), codePages.end()) << named;
  }
  // Half the time with colours kept, half with them left out.
  for (bool kept : {true, false}) {
    FakeConsole console;
    console.takesColours = kept;
    const ConsoleFaked faked(console);
    OutputAnswersBegin(EndsFind());
    const auto check = [&](std::mt19937& random) {
      console.codePage =
          codePages[std::uniform_int_distribution<std::size_t>(0, codePages.size() - 1)(random)];
      const std::string answer = shown_check::RandomAnswer(random);
      console.writes.clear();
      ASSERT_TRUE(Answer(answer)) << "code page " << console.codePage;
      ASSERT_EQ(console.writes.size(), 1u);
      const std::wstring& written = console.writes[0];
      ASSERT_GE(written.size(), 2u);
      EXPECT_EQ(written.substr(written.size() - 2), L"\r\n");
      const std::string fault = shown_check::Fault(written.substr(0, written.size() - 2),
                                                   std::strlen(answer.c_str()), c1None, kept);
      EXPECT_EQ(fault, "") << "code page " << console.codePage;
    };
    ForRandomCases(kept ? "answers with colours kept, in every code page"
                        : "answers with colours left out, in every code page",
                   RandomCaseTime(3) / 2, check);
  }
}

// The text that a file holds, or "" when it cannot be read.
std::string FileText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The program's output when it writes to a file: run by cmd, with its input from one too.
std::string OutputToFile(const std::string& input) {
  char folder[MAX_PATH];
  const std::string scratch = std::string(folder, GetTempPathA(MAX_PATH, folder)) +
                              "merivault-output-" + std::to_string(GetCurrentProcessId());
  const std::string in = scratch + "-in.txt";
  const std::string out = scratch + "-out.txt";
  std::ofstream(in, std::ios::binary) << input;
  char self[MAX_PATH];
  std::string program(self, GetModuleFileNameA(nullptr, self, MAX_PATH));
  program.resize(program.find_last_of("\\/") + 1);
  program += "merivault-console.exe";
  std::string command = "cmd /c \"\"" + program + "\" <\"" + in + "\" >\"" + out + "\"\"";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    return "";
  }
  WaitForSingleObject(process.hProcess, 20000);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  std::string text = FileText(out);
  DeleteFileA(in.c_str());
  DeleteFileA(out.c_str());
  return text;
}

// To a pipe or a file, each line feed goes out as CR LF, as text mode writes it, but a line feed
// that has its CR already keeps it alone; the bytes are otherwise the server's.
TEST(OutputWin32Test, APipeAndAFileGetAnAnswersCrLfAsItIs) {
  StandInServer server([](const std::string&, int) {
    return Reply{{0, "line1\r\nline2\nline3\r\r\n\x1b[6n\x93", false}};
  });
  ASSERT_TRUE(server.Start());
  const std::string expected = "Merivault: line1\r\nline2\r\nline3\r\r\n\x1b[6n\x93\r\nMerivault: ";
  Child child;
  ASSERT_TRUE(child.Start());
  child.Write("one\n\n");
  child.CloseInput();
  EXPECT_EQ(child.Wait(20000), 0);
  EXPECT_EQ(child.Output(), expected) << "through a pipe";
  EXPECT_EQ(OutputToFile("one\n\n"), expected) << "to a file";
  server.Stop();
}

// Why a write failed is told in the system's words for the error the C runtime kept beside errno,
// without the line end and full stop the system puts after them, which would end the program's
// one line of complaint early; an error the system has no words for is told as errno's.
TEST(OutputWin32Test, AFailureIsToldInTheSystemsWordsWithoutTheirEnd) {
  const DWORD errors[] = {ERROR_BROKEN_PIPE,      ERROR_NO_DATA,   ERROR_ACCESS_DENIED,
                          ERROR_INVALID_HANDLE,   ERROR_DISK_FULL, ERROR_WRONG_DISK,
                          ERROR_MR_MID_NOT_FOUND, ERROR_HANDLE_EOF};
  for (const DWORD error : errors) {
    char words[512];
    const DWORD length =
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
                       MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), words, sizeof words, nullptr);
    ASSERT_GT(length, 0U) << "the system has words for " << error;
    const std::string system(words, length);
    char text[256];
    const std::string reason =
        FailureReason({FailureSide::Output, EINVAL, error}, text, sizeof text);
    EXPECT_FALSE(reason.empty()) << error;
    EXPECT_EQ(reason.find_first_of("\r\n"), std::string::npos) << error << ": " << reason;
    EXPECT_NE(reason.back(), '.') << error << ": " << reason;
    EXPECT_EQ(system.compare(0, reason.size(), reason), 0) << error << ": " << reason;
    EXPECT_EQ(system.find_first_not_of(".\r\n", reason.size()), std::string::npos)
        << error << ": " << reason << " of " << system;
  }
  // The customer bit: no system message has it.
  char text[256];
  EXPECT_STREQ(FailureReason({FailureSide::Output, EPIPE, 0x2000BEEF}, text, sizeof text),
               std::strerror(EPIPE));
}

// A read that fails is no end of the input, which a script could not tell from a finished one:
// status 1, and why, in one line on standard error. Standard input here is a file opened for
// writing only, which every read of it refuses.
TEST(OutputWin32Test, AnInputThatCannotBeReadIsAFailure) {
  char folder[MAX_PATH];
  const std::string scratch = std::string(folder, GetTempPathA(MAX_PATH, folder)) +
                              "merivault-unread-" + std::to_string(GetCurrentProcessId());
  const std::string input = scratch + ".in";
  const std::string complaints = scratch + ".err";
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
  HANDLE in = CreateFileA(input.c_str(), GENERIC_WRITE, share, &inherited, CREATE_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
  HANDLE error = CreateFileA(complaints.c_str(), GENERIC_WRITE, share, &inherited, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
  HANDLE out = CreateFileA("NUL", GENERIC_WRITE, share, &inherited, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(in, INVALID_HANDLE_VALUE);
  ASSERT_NE(error, INVALID_HANDLE_VALUE);
  ASSERT_NE(out, INVALID_HANDLE_VALUE);
  char self[MAX_PATH];
  std::string program(self, GetModuleFileNameA(nullptr, self, MAX_PATH));
  program.resize(program.find_last_of("\\/") + 1);
  std::string command = "\"" + program + "merivault-console.exe\"";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = error;
  PROCESS_INFORMATION process{};
  const BOOL started = CreateProcessA(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr,
                                      nullptr, &startup, &process);
  CloseHandle(in);
  CloseHandle(error);
  CloseHandle(out);
  ASSERT_TRUE(started);
  DWORD status = STILL_ACTIVE;
  if (WaitForSingleObject(process.hProcess, 20000) != WAIT_OBJECT_0) {
    TerminateProcess(process.hProcess, 255);
  }
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  const std::string text = FileText(complaints);
  DeleteFileA(input.c_str());
  DeleteFileA(complaints.c_str());
  EXPECT_EQ(status, 1U);
  const std::string stated = "merivault-console: cannot read the input: ";
  EXPECT_EQ(text.rfind(stated, 0), 0U) << text;
  EXPECT_GT(text.size(), stated.size() + 2) << text;
  EXPECT_EQ(text.find('\n'), text.size() - 1) << text;
}

}  // namespace
