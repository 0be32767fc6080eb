#pragma once

// At most nine.
int Clamp(int value);

// Whether `value` is above zero.
bool Positive(int value);

// The value after `value`.
int Next(int value);
