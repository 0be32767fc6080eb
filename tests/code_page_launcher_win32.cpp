// Starts a program at this console with its input and output code pages apart, as SetConsoleCP
// and SetConsoleOutputCP set them (chcp sets both to one), and ends with the program's status.
//   code_page_launcher INPUT_CODE_PAGE OUTPUT_CODE_PAGE COMMAND_LINE

#include <windows.h>

#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 4 || !SetConsoleCP(static_cast<UINT>(std::atoi(argv[1]))) ||
      !SetConsoleOutputCP(static_cast<UINT>(std::atoi(argv[2])))) {
    return 2;
  }
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(nullptr, argv[3], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    return 3;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 3;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(status);
}
