// Tries every size, so that any change to the table is caught.

#include "console/table.h"

int main() { return Size(0) == 4 && Size(1) == 5 && Size(2) == 6 ? 0 : 1; }
