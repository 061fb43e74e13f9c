#pragma once

#include <iosfwd>

// The whole dialogue, top to bottom: the banner, the three prompts and their
// reads, the window and the closing lines. It validates nothing and asks
// nothing twice; a failed read leaves its value and every later one at 0.
void run_dialogue(std::istream& in, std::ostream& out);
