// The headless front end: one run over the archive folder, messages on standard error.
#include "../platform/process.h"
#include "front_end.h"

int main(int argc, char** argv) { return RunFrontEnd(CommandLineArguments(argc, argv)); }
