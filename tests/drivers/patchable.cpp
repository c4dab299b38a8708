// Code in a section of its own, which the build marks writable as well as executable, as code that patches
// itself would need.

extern "C" __attribute__((section(".wxcode"))) int Patchable(int value) { return value + 1; }
