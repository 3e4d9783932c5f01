// A shared library that loads but exports no module table.
extern "C" __attribute__((visibility("default"))) int redizad_something_else() { return 1; }
