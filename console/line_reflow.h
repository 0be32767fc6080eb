#pragma once

// What a terminal does with the rows on it when its width changes.
enum class LineReflow {
  Kept,       // each row stays where it was, cut or padded to the width
  Rewrapped,  // each line, its wrapped rows together, is laid out again
  Split       // a row wider than the new width is split on its own; wrapped rows join up to it
};
