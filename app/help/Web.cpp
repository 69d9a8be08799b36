// What the help is in a page, which has no command line and so none of the
// options of the table in ProgramOptions.h.
#include "Host.h"

const char* const HelpText = "Tarnwave in a page: it animates until the page is left.";
const char* const SaverHelpText = HelpText;
const char* const HelpHint = HelpText;
const char* const SaverHelpHint = HelpText;
