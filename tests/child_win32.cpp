#include <windows.h>
// After windows.h, whose types it needs.
#include <psapi.h>

#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "tests/child.h"
#include "tests/handle_count_win32.h"

namespace {

std::wstring Wide(const std::string& text) {
  std::wstring wide;
  for (const unsigned char c : text) {
    wide.push_back(static_cast<wchar_t>(c));
  }
  return wide;
}

// Quotes one argument so that the C runtime's parsing gives it back unchanged.
std::wstring Quoted(const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    return argument;
  }
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted.push_back(c);
  }
  quoted.append(backslashes * 2, L'\\');
  quoted.push_back(L'"');
  return quoted;
}

// The console program, and any other that a test runs, stands beside the test program.
std::wstring ProgramPath(const char* name) {
  wchar_t self[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring path(self, length);
  path.resize(path.find_last_of(L"\\/") + 1);
  return path + Wide(name);
}

void CloseOnce(HANDLE& handle) {
  if (handle != nullptr && handle != INVALID_HANDLE_VALUE) {
    CloseHandle(handle);
    handle = nullptr;
  }
}

}  // namespace

struct Child::Process {
  HANDLE process = nullptr;
  HANDLE input = nullptr;
  HANDLE output = nullptr;
  int status = -1;
};

void Child::ProcessDeleter::operator()(Process* process) const { delete process; }

Child::Child(const char* program)
    : program_(program != nullptr ? program : "merivault-console.exe"), process_(new Process) {}

bool Child::Start(const ChildOptions& options) {
  // The Windows suites ask for arguments alone, and an output collected or a pipe whose reader
  // has gone.
  const ChildOutput outputTo = options.output;
  if (outputTo == ChildOutput::FullDevice || outputTo == ChildOutput::Terminal ||
      !options.environment.empty() || options.preload != nullptr || options.inputFile != nullptr) {
    return false;
  }
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  HANDLE inputRead = nullptr;
  HANDLE outputWrite = nullptr;
  if (!CreatePipe(&inputRead, &process_->input, &inheritable, 0)) {
    return false;
  }
  if (!CreatePipe(&process_->output, &outputWrite, &inheritable, 0)) {
    CloseOnce(inputRead);
    CloseOnce(process_->input);
    return false;
  }
  // A pipe whose reader is gone before the child writes: the collected pipe takes its errors.
  HANDLE brokenRead = nullptr;
  HANDLE brokenWrite = nullptr;
  if (outputTo == ChildOutput::ClosedPipe) {
    if (!CreatePipe(&brokenRead, &brokenWrite, &inheritable, 0)) {
      CloseOnce(inputRead);
      CloseOnce(process_->input);
      CloseOnce(outputWrite);
      CloseOnce(process_->output);
      return false;
    }
    CloseOnce(brokenRead);
  }
  // Only the child's ends are inherited, or its input would never end.
  SetHandleInformation(process_->input, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(process_->output, HANDLE_FLAG_INHERIT, 0);

  const std::wstring program = ProgramPath(program_);
  std::wstring commandLine = Quoted(program);
  for (const std::string& arg : options.args) {
    commandLine += L" " + Quoted(Wide(arg));
  }
  // The child's standard error is the test's, through an inheritable copy of its own.
  HANDLE errorCopy = nullptr;
  const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  if (brokenWrite != nullptr) {
    std::swap(errorCopy, outputWrite);
    std::swap(outputWrite, brokenWrite);
  } else if (error != nullptr && error != INVALID_HANDLE_VALUE) {
    DuplicateHandle(GetCurrentProcess(), error, GetCurrentProcess(), &errorCopy, 0, TRUE,
                    DUPLICATE_SAME_ACCESS);
  }
  // The child inherits these and nothing else, whatever other threads of the test hold
  // inheritable at the moment.
  HANDLE inherited[3] = {inputRead, outputWrite, errorCopy};
  const DWORD inheritedCount = errorCopy != nullptr ? 3 : 2;
  SIZE_T listSize = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &listSize);
  std::vector<char> listBuffer(listSize);
  auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(listBuffer.data());
  const BOOL initialized = InitializeProcThreadAttributeList(list, 1, 0, &listSize);
  BOOL created = initialized &&
                 UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                           inheritedCount * sizeof(HANDLE), nullptr, nullptr);
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = inputRead;
  startup.StartupInfo.hStdOutput = outputWrite;
  startup.StartupInfo.hStdError = errorCopy;
  startup.lpAttributeList = list;
  PROCESS_INFORMATION info{};
  // Wine has been seen to refuse a process now and then on a busy machine: that is no fault of
  // the program's, so it is tried again, and said.
  BOOL started = FALSE;
  for (int attempt = 0; created && !started && attempt < 3; ++attempt) {
    started =
        CreateProcessW(program.c_str(), &commandLine[0], nullptr, nullptr, TRUE,
                       EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr, &startup.StartupInfo, &info);
    if (!started) {
      std::fprintf(stderr, "child: the program did not start: error %lu\n", GetLastError());
      Sleep(100);
    }
  }
  created = created && started;
  if (initialized) {
    DeleteProcThreadAttributeList(list);
  }
  CloseOnce(errorCopy);
  CloseOnce(inputRead);
  CloseOnce(outputWrite);
  if (!created) {
    CloseOnce(process_->input);
    CloseOnce(process_->output);
    return false;
  }
  CloseHandle(info.hThread);
  process_->process = info.hProcess;
  collector_ = std::thread(&Child::Collect, this);
  return true;
}

bool Child::Write(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size() && process_->input != nullptr) {
    DWORD written = 0;
    if (!WriteFile(process_->input, bytes.data() + done, static_cast<DWORD>(bytes.size() - done),
                   &written, nullptr)) {
      return false;
    }
    done += written;
  }
  return done == bytes.size();
}

void Child::CloseInput() { CloseOnce(process_->input); }

long Child::ReadOutput(char* buffer, unsigned long size) {
  DWORD numRead = 0;
  if (!ReadFile(process_->output, buffer, size, &numRead, nullptr)) {
    return 0;
  }
  return static_cast<long>(numRead);
}

int Child::Wait(int timeoutMs) {
  if (process_->process == nullptr) {
    return process_->status;
  }
  DWORD code = 0;
  if (WaitForSingleObject(process_->process, static_cast<DWORD>(timeoutMs)) != WAIT_OBJECT_0) {
    TerminateProcess(process_->process, MAXDWORD);
    WaitForSingleObject(process_->process, INFINITE);
    process_->status = -1;
  } else {
    process_->status = GetExitCodeProcess(process_->process, &code) ? static_cast<int>(code) : -1;
  }
  FILETIME created{};
  FILETIME exited{};
  FILETIME kernel{};
  FILETIME user{};
  if (GetProcessTimes(process_->process, &created, &exited, &kernel, &user)) {
    const auto ticks = [](const FILETIME& time) {
      return static_cast<double>((static_cast<unsigned long long>(time.dwHighDateTime) << 32) |
                                 time.dwLowDateTime);
    };
    used_.cpuSeconds = (ticks(kernel) + ticks(user)) / 1e7;
  }

  CloseOnce(process_->process);
  if (collector_.joinable()) {
    collector_.join();
  }
  CloseOnce(process_->output);
  return process_->status;
}

int Child::OpenHandles() { return HandleCount(process_->process); }

long Child::PeakKilobytes() {
  PROCESS_MEMORY_COUNTERS memory{};
  if (!GetProcessMemoryInfo(process_->process, &memory, sizeof memory)) {
    return -1;
  }
  return static_cast<long>(memory.PeakWorkingSetSize / 1024);
}

std::string Child::ProcEntry(const std::string& /*name*/) { return ""; }

// A write to a pipe whose reader has gone fails with ERROR_NO_DATA; the system's text for it
// ends in a full stop and a line end, which a message in a line does without.
std::string WriteFailureReason(ChildOutput output) {
  if (output != ChildOutput::ClosedPipe) {
    return "";
  }
  char text[256];
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                ERROR_NO_DATA, 0, text, sizeof text, nullptr);
  while (length > 0 && std::strchr("\r\n.", text[length - 1]) != nullptr) {
    --length;
  }
  return std::string(text, length);
}

std::string ConsoleText(const std::string& text) {
  std::string console;
  for (const char c : text) {
    if (c == '\n') {
      console.push_back('\r');
    }
    console.push_back(c);
  }
  return console;
}
