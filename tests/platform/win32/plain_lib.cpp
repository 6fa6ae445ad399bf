// A library without an ordinal table that depends on one with a table.
extern "C" int Add(int a, int b);

extern "C" __attribute__((visibility("default"))) int AddTwice(int a, int b) { return Add(Add(a, b), b); }
