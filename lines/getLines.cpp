#include "lines/getLines.h"
// Placeholder until the reader lands.
getLines::getLines() = default;
