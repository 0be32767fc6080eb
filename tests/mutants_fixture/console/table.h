/*
 * Looks up a size in a fixed table, 0 past its end.
 */
#pragma once

int Size(int index);
