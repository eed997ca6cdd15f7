// The wait of a full message page: when the next character of a message no
// longer fits, the message output waits here, as at a key wait, before it
// flushes the page and goes on.
#pragma once

struct ScriptEngine;

void TextPageFullWait(ScriptEngine& engine);
