// The choice commands: Select and MouseSelect and their reaction-time forms,
// the layout of text choices, the transition that shows them, the system
// choices each kind offers, and the select id under which the choices taken
// are remembered.
#pragma once

// Registers the handlers of the commands (and the choice engine's hooks).
void ChoiceCommandsRegister();
