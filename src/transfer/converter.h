#pragma once
// Running a user-named converter program for the External format.
#include <string>

// Runs exactly program (no shell, no search path) with the arguments
// [switch_text] input output, the terminal handed to it, and waits for it.
// The program's screen is put back afterwards. Returns its exit status, -1
// when it could not be started.
int run_converter(const std::string& program, const std::string& switch_text, const std::string& input,
                  const std::string& output);

// The second line of "Converter produced no file.": the program and how it ended.
std::string converter_outcome(const std::string& program, int status);
