// SPDX-License-Identifier: MIT
// quorvel-cli as a function: its whole command line (the arguments after the program's name)
// and its standard streams in, its exit status out. main() is this and nothing else, so that
// tests run commands in-process.
//
// Exit status: 0 done, 1 bad input or output, 2 bad command line, 3 done but some results are
// not finite or some points not computed.
#pragma once

#include "Console.h"

#include <string>
#include <vector>

int runQuorvelCli(const std::vector<std::string>& arguments, const Console& console);
