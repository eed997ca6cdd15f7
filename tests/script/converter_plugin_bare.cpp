// A plugin that loads but exports no converter function.
extern "C" __attribute__((visibility("default"))) int SomethingElse() { return 1; }
