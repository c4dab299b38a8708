// The smallest kernel-mode driver: an entry point that calls into the kernel once, so that the image has an
// import table, and does nothing else. It is never loaded; its headers are what the tests read.

extern "C" {
__declspec(dllimport) unsigned long DbgPrint(const char* format, ...);

long DriverEntry(void* driver, void* registryPath) {
    (void)driver, (void)registryPath;
    DbgPrint("kernlist fixture\n");
    return 0;
}
}
