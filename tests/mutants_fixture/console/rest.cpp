/*
 * Finds parity by repeated subtraction, negatives giving 0: 7 ends at 1.
 */
#include "console/rest.h"

int Rest(int value) {
  if (value < 0) {
    return 0;
  }
  while (value > 1) {
    value -= 2;
  }
  return value;
}
