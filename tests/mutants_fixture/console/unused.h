#pragma once

// Included by no source.
constexpr int unusedLimit = 3;
