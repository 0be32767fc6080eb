#pragma once

#include <cstdio>

// fgets, telling how many bytes it stored: as ConsoleReadLine, for a stream read byte for byte.
int PlainReadLine(std::FILE* stream, char* line, int size);
