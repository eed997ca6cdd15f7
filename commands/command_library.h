// The command library: the handlers of the script commands beyond the
// language's own, put into the command table at start-up.
#pragma once

// Registers every handler of the library (after ScriptCommandTableInit).
void CommandLibraryRegister();
