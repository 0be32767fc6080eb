#pragma once

// What is left of `value` after taking twos from it; none of a negative one.
int Rest(int value);
