#include "commands/text_page_full_wait.h"

// PLACEHOLDER until the key wait exists: it becomes the key wait of a
// KeyWait command (KeyWaitRun); until then a full page goes on at once.
void TextPageFullWait(ScriptEngine&) {}
